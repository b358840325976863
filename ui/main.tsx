// The boot routine of every window: the main window's workspace (`AppRoot`) or, for an editor
// window's address, its `EditorWindow`, loaded on demand. The entry page, index.html, sets the
// theme in an inline script before the first paint.
import { createRoot } from "react-dom/client";
import { applyPlatformClass, findRoot, installContextMenuFilter, routeFromSearch } from "./boot";
import { AppRoot } from "./workspace/root/AppRoot";
import "./assets/theme.css";

const root = findRoot(document);
applyPlatformClass(document, navigator);
installContextMenuFilter(document);
// Each route tells the host it is ready once its listeners are in place.

const route = routeFromSearch(window.location.search);
if (route.kind === "editor") {
  void import("./workspace/editorWindow/EditorWindow").then(({ EditorWindow }) => {
    createRoot(root).render(<EditorWindow pageId={route.pageId} />);
  });
} else {
  createRoot(root).render(<AppRoot />);
}
