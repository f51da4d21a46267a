// The head of every screen: a small heading, the screen's title (its one h1,
// which the shell focuses on arrival), an optional line under the title, and
// the screen's own controls on the right.
import type { ReactNode } from 'react';

export interface PageHeadProps {
  title: ReactNode;
  /** The small heading above the title. */
  eyebrow?: ReactNode;
  /** A line under the title, such as a room's code. */
  subtitle?: ReactNode;
  /** Controls beside the title block; they wrap under it in narrow windows. */
  actions?: ReactNode;
}

export function PageHead({ title, eyebrow, subtitle, actions }: PageHeadProps) {
  return (
    <header className="mb-page-head">
      <div>
        {eyebrow && <div className="velmo-eyebrow">{eyebrow}</div>}
        <h1 className="mb-title">{title}</h1>
        {subtitle}
      </div>
      {actions}
    </header>
  );
}
