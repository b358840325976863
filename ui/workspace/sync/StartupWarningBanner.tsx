// What the start-up said about sync (notes kept locally, an offline merge that failed), shown
// above the editor until dismissed.
export function StartupWarningBanner({ text, onDismiss }: { text: string | null; onDismiss: () => void }) {
  if (!text) return null;
  return (
    <div className="editor-banner vault-integrity-banner startup-warning-banner" role="alert">
      <div className="editor-banner-inner">
        <div className="vault-integrity-texts">
          <div className="vault-integrity-summary">{text}</div>
        </div>
        <button type="button" className="vault-integrity-dismiss" onClick={onDismiss}>
          Dismiss
        </button>
      </div>
    </div>
  );
}
