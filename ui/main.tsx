import { createRoot } from "react-dom/client";
import { applyPlatformClass, findRoot, installContextMenuFilter, routeFromSearch } from "./boot";
import { WorkspaceFrame } from "./workspace/WorkspaceFrame";
import { markReady } from "./shell/events";
import "./assets/app.css";

const root = findRoot(document);
applyPlatformClass(document, navigator);
installContextMenuFilter(document);
markReady();

const route = routeFromSearch(window.location.search);
if (route.kind === "editor") {
  void import("./workspace/EditorWindow").then(({ EditorWindow }) => {
    createRoot(root).render(<EditorWindow pageId={route.pageId} />);
  });
} else {
  createRoot(root).render(<WorkspaceFrame />);
}
