import "../../editor/testing/editorHarness";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import type { PageFile } from "../controller/types";
import { DEFAULT_SETTINGS } from "../settings/appSettings";
import { EditorPane, type EditorPaneProps } from "./EditorPane";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const pageOf = (id: string): PageFile => ({
  schemaVersion: 1,
  id,
  title: id,
  folderId: null,
  createdAt: "2026-01-01T00:00:00+00:00",
  updatedAt: "2026-01-01T00:00:00+00:00",
  content: { type: "doc", content: [{ type: "title", content: [{ type: "text", text: id }] }, { type: "paragraph" }] },
});

function paneProps(currentPage: PageFile | null, activePageLoadId: string | null = null): EditorPaneProps {
  return {
    hasVault: true,
    currentPage,
    vaultReady: true,
    isViewingTrashedPage: false,
    unsupportedContentTypes: [],
    isMac: false,
    isAnyModalOpen: false,
    sidebarOpen: true,
    isVaultModalOpen: false,
    etag: null,
    editorPageWidth: "standard",
    saveIndicatorNode: null,
    incomingSyncToastVisible: false,
    settings: DEFAULT_SETTINGS,
    activePageLoadId,
    pageEditorRef: { current: null },
    onToggleSidebar: () => {},
    onContentChange: () => {},
    onSetPageWidth: () => {},
    onDisableSpellcheck: () => {},
    onBack: () => {},
  };
}

const settle = () => act(async () => void (await new Promise((resolve) => setTimeout(resolve, 0))));

/** Every scroll the pane is given, with whether the page `id`'s editor was in the document then. */
function watchScrolls(area: HTMLElement, id: string): Array<{ value: number; pageIn: boolean }> {
  const scrolls: Array<{ value: number; pageIn: boolean }> = [];
  let top = area.scrollTop;
  Object.defineProperty(area, "scrollTop", {
    configurable: true,
    get: () => top,
    set: (value: number) => {
      top = value;
      scrolls.push({ value, pageIn: Boolean(document.querySelector(`.page-editor[data-page="${id}"]`)) });
    },
  });
  return scrolls;
}

describe("the pane's scroll as pages open", () => {
  test.each([
    { name: "from another page", before: [pageOf("a")] as (PageFile | null)[], backBeforeIn: true },
    { name: "from another page through the loading state", before: [pageOf("a"), null], backBeforeIn: true },
    // No page goes that could take the scroll with it: it goes back as the page arrives.
    { name: "from no page", before: [null], backBeforeIn: false },
  ])("$name: the page opens at its top", async ({ before, backBeforeIn }) => {
    const first = before[0];
    const view = render(<EditorPane {...paneProps(first)} />);
    await settle();
    const area = view.container.querySelector(".editor-content-area") as HTMLElement;
    const scrolls = watchScrolls(area, "b");
    area.scrollTop = 900;
    fireEvent.scroll(area);
    scrolls.length = 0;
    for (const page of before.slice(1)) {
      view.rerender(<EditorPane {...paneProps(first, page === null ? "b" : null)} />);
      await settle();
    }
    view.rerender(<EditorPane {...paneProps(pageOf("b"))} />);
    await settle();
    expect(view.container.querySelector('.page-editor[data-page="b"]')).not.toBeNull();
    expect(area.scrollTop).toBe(0);
    expect(scrolls.length).toBeGreaterThan(0);
    // Set with the new page in, the scroll would lay that page out ahead of its frame.
    if (backBeforeIn) expect(scrolls.every((scroll) => !scroll.pageIn)).toBe(true);
  });
});
