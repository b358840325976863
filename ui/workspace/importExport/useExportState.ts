import { useMemo, useRef, useState } from "react";

export interface ExportStatus {
  kind: "success" | "error";
  message: string;
}

/**
 * The state of the exports: one at a time of any kind (Markdown or print share the in-flight
 * mark), whether a Markdown export runs, and the last one's outcome for the settings dialog.
 */
export function useExportState() {
  const [isExportingMarkdown, setIsExportingMarkdown] = useState(false);
  const [exportMarkdownStatus, setExportMarkdownStatus] = useState<ExportStatus | null>(null);
  const exportInFlightRef = useRef(false);
  return useMemo(
    () => ({ isExportingMarkdown, setIsExportingMarkdown, exportMarkdownStatus, setExportMarkdownStatus, exportInFlightRef }),
    [isExportingMarkdown, exportMarkdownStatus],
  );
}

export type ExportState = ReturnType<typeof useExportState>;
