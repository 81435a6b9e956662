import { Children, isValidElement, type ReactNode } from "react";

export interface SettingSectionProps {
  title?: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
}

export function SettingSection({ title, description, children }: SettingSectionProps) {
  const rows = Children.toArray(children);
  return (
    <section className="mx-3.5">
      {(title != null || description != null) && (
        <header className="mb-2">
          {title != null && <h2 className="text-title m-0">{title}</h2>}
          {description != null && <p className="text-hint m-0">{description}</p>}
        </header>
      )}
      <div className="rounded-control border border-border bg-surface-2">
        {rows.map((row, i) => (
          <div key={isValidElement(row) && row.key != null ? row.key : i} className={i > 0 ? "border-t border-border" : undefined}>
            {row}
          </div>
        ))}
      </div>
    </section>
  );
}
