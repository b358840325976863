/** The empty workspace frame: sidebar and editor pane, filled in as the workspace is built. */
export function WorkspaceFrame() {
  return (
    <div className="workspace" data-testid="workspace">
      <aside className="workspace-sidebar" aria-label="Sidebar" />
      <main className="workspace-main" />
    </div>
  );
}
