/** The window that shows a single page; its editor arrives with the editor windows. */
export function EditorWindow({ pageId }: { pageId: string }) {
  return <div className="editor-window" data-page-id={pageId} />;
}
