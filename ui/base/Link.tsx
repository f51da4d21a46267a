import type { AnchorHTMLAttributes, MouseEvent } from 'react';
import { isPlainNavigation, router } from './router';

/** An anchor that navigates inside the page instead of loading a new one. */
export function Link(props: AnchorHTMLAttributes<HTMLAnchorElement> & { href: string }) {
  const { onClick, ...rest } = props;
  function handle(e: MouseEvent<HTMLAnchorElement>) {
    onClick?.(e);
    if (!isPlainNavigation(e.nativeEvent, e.currentTarget)) return;
    e.preventDefault();
    router.navigate(e.currentTarget.pathname + e.currentTarget.search);
  }
  return <a {...rest} onClick={handle} />;
}
