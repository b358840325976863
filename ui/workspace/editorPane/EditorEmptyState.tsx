import { memo } from "react";

export const EditorEmptyState = memo(function EditorEmptyState({
  title,
  detail,
  showSpinner = false,
  isMac = false,
  showKeyboardHints = false,
}: {
  title: string;
  detail?: string;
  showSpinner?: boolean;
  isMac?: boolean;
  showKeyboardHints?: boolean;
}) {
  return (
    <div className="editor-empty-state">
      {showSpinner && <span className="editor-empty-state__spinner" aria-hidden="true" />}
      <h2 className="editor-empty-state__title">{title}</h2>
      {detail && <p className="editor-empty-state__detail">{detail}</p>}
      {showKeyboardHints && (
        <p className="editor-empty-state__hint">
          {isMac ? <kbd className="kbd-cmd">⌘</kbd> : <kbd>Ctrl</kbd>} <kbd>N</kbd> create a new note
        </p>
      )}
    </div>
  );
});
