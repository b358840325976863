import { Component, type ErrorInfo, type ReactNode } from "react";

interface State {
  error: Error | null;
  errorStack: string | null;
}

/** Contains a crash of the editor: the rest of the window keeps working. */
export class EditorErrorBoundary extends Component<{ onBack: () => void; children: ReactNode }, State> {
  state: State = { error: null, errorStack: null };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    const stack = (error instanceof Error && error.stack) || info.componentStack || null;
    this.setState({ errorStack: stack });
  }

  private copyDetails = async () => {
    const { error, errorStack } = this.state;
    const details = `Message: ${error?.message ?? ""}${errorStack ? `\nStack:\n${errorStack}` : ""}`;
    try {
      await navigator.clipboard.writeText(details);
    } catch {
      window.prompt("Copy error details:", details);
    }
  };

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div className="editor-error" role="alert">
        <h2 className="editor-error__heading">Editor failed to load</h2>
        <p className="editor-error__text">This note may contain unsupported content. Try reopening the app or restoring from backup.</p>
        <pre className="editor-error__details">{error.message}</pre>
        <div className="editor-error__actions">
          <button type="button" className="secondary" onClick={() => void this.copyDetails()}>
            Copy error details
          </button>
          <button type="button" onClick={this.props.onBack}>
            Back
          </button>
        </div>
      </div>
    );
  }
}
