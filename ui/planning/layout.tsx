// The page head and the headed panel both planning screens are built from.
import type { ReactNode } from 'react';

export function PageHead({ eyebrow, title, children }: { eyebrow: string; title: string; children?: ReactNode }) {
  return (
    <header className="mb-page-head">
      <div>
        <div className="velmo-eyebrow">{eyebrow}</div>
        <h1 className="mb-title">{title}</h1>
      </div>
      {children}
    </header>
  );
}

export interface PanelProps {
  /** Id of the heading, which names the panel for assistive technology. */
  id: string;
  title: ReactNode;
  className?: string;
  /** Controls shown beside the heading. */
  actions?: ReactNode;
  children: ReactNode;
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
