import type { Editor } from "@tiptap/core";
import { renderHook } from "@testing-library/react";
import { afterEach, describe, expect, test } from "vitest";
import type { PageEditorHandle } from "../../editor";
import { createPageEditorHandle } from "../../editor/component/editorHandle";
import { createEditorSession } from "../../editor/component/editorSession";
import { insertImagesFromMenu } from "../../editor/figures/imageMenuActions";
import { settleImageImports } from "../../editor/figures/importsInFlight";
import { createTestEditor, destroyTestEditor } from "../../editor/testing/editorHarness";
import { installTestBridge, type TestBridge } from "../../shell/testBridge";
import { IMAGE_ACTION_ERROR_EVENT } from "../controller/useSaveIndicator";
import { useEditorImageActions } from "./useEditorImageActions";

// Files chosen in the dialog or dropped from another program are stored by path while the user
// may already be leaving the page: the leave waits for them, and a late answer goes nowhere but
// the page it was given to.

const t = (text: string) => ({ type: "text", text });
const page = (text: string) => ({ type: "doc", content: [{ type: "title", content: [t(text)] }, { type: "paragraph", content: [t(text)] }] });
const figures = (e: Editor) => {
  const out: string[] = [];
  e.state.doc.forEach((node) => void (node.type.name === "imageFigure" && out.push(node.attrs.assetId)));
  return out;
};

const editors: Editor[] = [];
const listeners: Array<(event: Event) => void> = [];
let bridge: TestBridge | null = null;
afterEach(() => {
  editors.splice(0).forEach(destroyTestEditor);
  listeners.splice(0).forEach((listener) => window.removeEventListener(IMAGE_ACTION_ERROR_EVENT, listener));
  bridge?.remove();
  bridge = null;
});

type Path = "drop" | "dialog" | "menu";

/** A page in an editor whose `import_image_paths` answers when `finish` is called. */
function setUp() {
  let finish: (ok: boolean) => void = () => undefined;
  const stored = new Promise<boolean>((resolve) => (finish = resolve));
  bridge = installTestBridge(async (message) => {
    if (message.kind === "shell" && message.op === "dialog.open") return { ok: true, value: ["/pictures/big.png"] };
    if (message.kind === "invoke" && message.command === "import_image_paths") {
      return (await stored)
        ? { ok: true, value: [{ assetId: "big", ext: "png", mime: "image/png", width: 4000, height: 3000 }] }
        : { ok: false, error: { code: "Io", message: "disk full" } };
    }
    return { ok: true, value: null };
  });
  const first = createTestEditor(page("First"));
  editors.push(first);
  const session = createEditorSession("first");
  session.editor = first;
  session.ready = true;
  const handle = createPageEditorHandle(session);
  const ref = { current: handle as PageEditorHandle | null };
  const { result } = renderHook(() => useEditorImageActions(ref));
  const messages: string[] = [];
  const listener = (event: Event) => void messages.push((event as CustomEvent<{ message: string }>).detail.message);
  listeners.push(listener);
  window.addEventListener(IMAGE_ACTION_ERROR_EVENT, listener);
  /** The page the editor shows next, as a row click opens it. */
  const next = () => {
    const second = createTestEditor(page("Second"));
    editors.push(second);
    session.editor = second;
    session.pageId = "second";
    return second;
  };
  const start = (path: Path): Promise<unknown> =>
    path === "drop"
      ? result.current.handleInsertDroppedImagePaths(["/pictures/big.png"], undefined)
      : path === "dialog"
        ? result.current.handleInsertImage()
        : insertImagesFromMenu(handle, false);
  return { first, finish, start, next, messages, importAsked: () => bridge!.sent.some((m) => m.kind === "invoke" && m.command === "import_image_paths") };
}

const until = async (done: () => boolean) => {
  for (let i = 0; i < 100 && !done(); i++) await new Promise((r) => setTimeout(r, 5));
};

describe("leaving a page while files given to it are stored by path", () => {
  test.each<Path>(["drop", "dialog", "menu"])("a %s finished during the wait is in the page the leave saves", async (path) => {
    const { first, finish, start, importAsked, messages } = setUp();
    const placed = start(path);
    await until(importAsked);
    let ended = false;
    const wait = settleImageImports(first, 5000).then((done) => ((ended = true), done));
    await new Promise((r) => setTimeout(r, 30));
    expect(ended).toBe(false);
    finish(true);
    expect(await wait).toBe(true);
    // What the save then writes already holds the figure.
    expect(figures(first)).toEqual(["big"]);
    await placed;
    expect(messages).toEqual([]);
  });

  test.each<[Path, string]>([
    ["drop", "Failed to import dropped images."],
    ["dialog", "Failed to import images."],
    ["menu", "Failed to import images."],
  ])("a %s that outlasts the wait is given up: the user told, its late image in neither page", async (path, message) => {
    const { first, finish, start, next, importAsked, messages } = setUp();
    const placed = start(path);
    await until(importAsked);
    expect(await settleImageImports(first, 20)).toBe(false);
    expect(messages).toEqual([message]);
    const second = next();
    finish(true);
    const answer = await placed;
    if (path === "drop") expect(answer).toBe(false);
    expect(figures(first)).toEqual([]);
    expect(figures(second)).toEqual([]);
    expect(messages).toEqual([message]);
    expect(await settleImageImports(first, 5000)).toBe(true);
  });

  test("a given-up import that then fails is not reported twice", async () => {
    const { first, finish, start, importAsked, messages } = setUp();
    const placed = start("drop");
    await until(importAsked);
    expect(await settleImageImports(first, 20)).toBe(false);
    finish(false);
    await placed;
    expect(messages).toEqual(["Failed to import dropped images."]);
  });
});
