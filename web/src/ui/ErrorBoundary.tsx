import { Component, type ErrorInfo, type ReactNode } from "react";

export interface ErrorBoundaryProps {
  children?: ReactNode;
  // Shown instead of the alert when the property is present, whatever its value (null included).
  fallback?: ReactNode;
  label?: string;
  onError?: (error: Error, info: ErrorInfo) => void;
}

interface State {
  error: Error | null;
}

export class ErrorBoundary extends Component<ErrorBoundaryProps, State> {
  state: State = { error: null };

  static getDerivedStateFromError(thrown: unknown): State {
    return { error: thrown instanceof Error ? thrown : new Error(String(thrown)) };
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error("[ErrorBoundary]", error, info.componentStack);
    this.props.onError?.(error, info);
  }

  private reload = () => this.setState({ error: null });

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    if ("fallback" in this.props) return this.props.fallback ?? null;
    return (
      <div
        role="alert"
        className="m-4 flex flex-col gap-2 rounded-xl border border-border-strong bg-surface-2 p-4"
      >
        <div className="text-[13px] font-semibold text-text">{this.props.label ?? "Something went wrong"}</div>
        <div className="text-[11px] text-text-secondary">{error.message || "The component crashed unexpectedly."}</div>
        <div>
          <button
            type="button"
            onClick={this.reload}
            className="cursor-pointer rounded-lg bg-accent px-3 py-1.5 text-xs font-medium text-accent-fg"
          >
            Reload
          </button>
        </div>
      </div>
    );
  }
}
