import { memo, type ReactNode } from "react";
import type { PageWidth } from "../settings/appSettings";
import { unsupportedContentMessage } from "../shared/unsupportedContent";
import { EditorPane, type EditorPaneProps } from "./EditorPane";

/** The right-hand side of the main window: the banner stack above the editor pane. */
export const MainPanel = memo(function MainPanel({
  editorPageWidth,
  pageWidthTransitionReady,
  banners,
  workspaceProps,
}: {
  editorPageWidth: PageWidth;
  pageWidthTransitionReady: boolean;
  /** The banner stack (integrity, trashed page, sync); rendered above the pane. */
  banners?: ReactNode;
  workspaceProps: EditorPaneProps;
}) {
  const className = `main-editor main-editor--page-width-${editorPageWidth}${pageWidthTransitionReady ? " main-editor--page-width-anim-ready" : ""}`;
  const unsupported = workspaceProps.currentPage ? workspaceProps.unsupportedContentTypes : [];
  return (
    <main className={className}>
      {banners}
      {unsupported.length > 0 && (
        <div className="editor-banner editor-banner--warning" role="status">
          {unsupportedContentMessage(unsupported)}
        </div>
      )}
      <EditorPane {...workspaceProps} />
    </main>
  );
});
