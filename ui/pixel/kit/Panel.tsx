// The bordered section every screen is built from, named by its heading.
import type { ReactNode } from 'react';

export interface PanelProps {
  /** Id of the heading, which names the panel for assistive technology. */
  id: string;
  title: ReactNode;
  /** Classes added to "mb-panel". */
  className?: string;
  /** Controls shown beside the heading. */
  actions?: ReactNode;
  children?: ReactNode;
}

export function Panel({ id, title, className, actions, children }: PanelProps) {
  const heading = (
    <h2 className="mb-h" id={id}>
      {title}
    </h2>
  );
  return (
    <section className={className ? `mb-panel ${className}` : 'mb-panel'} aria-labelledby={id}>
      {actions ? (
        <div className="mb-panel-head">
          {heading}
          {actions}
        </div>
      ) : (
        heading
      )}
      {children}
    </section>
  );
}
