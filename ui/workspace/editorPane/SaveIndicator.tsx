import { memo } from "react";
import type { SaveIndicatorMode } from "../controller/useSaveIndicator";

export const SaveIndicator = memo(function SaveIndicator({
  mode,
  visible,
  errorMessage,
}: {
  mode: SaveIndicatorMode;
  visible: boolean;
  errorMessage: string | null;
}) {
  const className = `save-indicator ${mode} ${visible ? "is-visible" : "is-hidden"}`;
  if (mode === "error") return <span className={className}>{errorMessage ? `Error: ${errorMessage}` : "Error"}</span>;
  if (mode === "saving") {
    return (
      <span className={className}>
        <span className="save-indicator__spinner" aria-hidden="true" />
        Saving…
      </span>
    );
  }
  return <span className={className}>Saved</span>;
});
