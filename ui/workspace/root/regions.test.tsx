// The controller's regions in the whole workspace: the memoised banners and dialogs are drawn
// again only when what they show changes, the frame follows a sidebar drag, and the first-run
// dialog closes whatever was open when it came.
import type { Editor } from "@tiptap/core";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import "../../editor/testing/editorHarness";
import { stored } from "../testing/storedPages";
import { installFakeBridge, waitUntil, type FakeBridge } from "../testing/fakeBridge";
import { AppRoot } from "./AppRoot";
import { clearOwnWrites } from "../controller/ownWriteCache";

vi.setConfig({ testTimeout: 30000 });

// Each memoised region's props, every time its memo let a render through.
const drawn = vi.hoisted(() => ({}) as Record<string, Record<string, unknown>[]>);
const counted = vi.hoisted(() => async (module: Record<string, unknown>, name: string) => {
  const { createElement, memo } = await import("react");
  const Region = module[name] as Parameters<typeof createElement>[0];
  const Counted = memo(function Counted(props: Record<string, unknown>) {
    (drawn[name] ??= []).push(props);
    return createElement(Region, props);
  });
  return { ...module, [name]: Counted };
});
vi.mock("../dialogs/ModalHost", async (importOriginal) => counted(await importOriginal(), "ModalHost"));
vi.mock("../banners/BannerStack", async (importOriginal) => counted(await importOriginal(), "BannerStack"));
vi.mock("../menus/CreateMenu", async (importOriginal) => counted(await importOriginal(), "CreateMenu"));
vi.mock("../menus/RowContextMenu", async (importOriginal) => counted(await importOriginal(), "RowContextMenu"));
const REGIONS = ["ModalHost", "BannerStack", "CreateMenu", "RowContextMenu"];


let bridge: FakeBridge;
let tag = 0;

function vault(onboarded: boolean) {
  const page = stored("a", "Alpha");
  bridge = installFakeBridge({
    init_default_vault: () => ({ vaultRoot: "/vault" }),
    list_pages: () => ({ pages: [{ id: "a", title: "Alpha", folderId: null, createdAt: page.createdAt, updatedAt: page.updatedAt }], generation: 1, order: { root: ["a"], folders: {} } }),
    list_folders: () => [],
    list_trashed_pages: () => [],
    list_trashed_folders: () => [],
    has_completed_onboarding: () => onboarded,
    sync_menu_settings: () => null,
    scan_vault_integrity: () => [],
    get_sync_folder: () => ({ path: null, source: "none" }),
    list_page_versions: () => [],
    read_page: () => ({ page, etag: `tag-${tag}` }),
    write_page: () => ({ etag: `tag-${++tag}`, updatedAt: "2024-02-01T00:00:00Z" }),
  });
}

beforeEach(() => {
  window.localStorage.clear();
  clearOwnWrites();
  for (const name of REGIONS) drawn[name] = [];
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
});

const pause = (ms: number) => act(() => new Promise((resolve) => setTimeout(resolve, ms)));

async function start({ onboarded = true } = {}) {
  vault(onboarded);
  const view = render(<AppRoot />);
  await waitUntil(() => view.container.querySelector('[data-page-drag-id="a"]'), "the page row");
  return view;
}

async function openPage(view: ReturnType<typeof render>) {
  fireEvent.click(view.container.querySelector('[data-page-drag-id="a"] .page-row-main')!);
  await waitUntil(() => view.container.querySelector('.page-editor[data-page="a"]'), "the editor");
  await pause(50);
  return (view.container.querySelector(".tiptap-content") as HTMLElement & { editor: Editor }).editor;
}

/** The props that differ between a region's last two draws: what broke its memo. */
function changedProps(draws: Record<string, unknown>[]): string[] {
  const [before, after] = draws.slice(-2);
  if (!before || !after) return [];
  return Object.keys(after).filter((key) => before[key] !== after[key]);
}

describe("the regions' props", () => {
  it("keep their identity while the page is typed in and saved, so banners, dialogs and menus are not drawn again", async () => {
    const view = await start();
    const editor = await openPage(view);
    await pause(300);
    const counts = () => Object.fromEntries(REGIONS.map((name) => [name, drawn[name].length]));
    const before = counts();
    for (const ch of "abc") {
      await act(() => void editor.chain().focus("end").insertContent(ch).run());
      await pause(60);
    }
    await waitUntil(() => bridge.callsOf("write_page").length > 0, "the save");
    await pause(200);
    const broken = Object.fromEntries(REGIONS.map((name) => [name, changedProps(drawn[name])]));
    expect(counts(), JSON.stringify(broken)).toEqual(before);
  });

  it("change when what a region shows changes, while their actions stay the same", async () => {
    const view = await start();
    await openPage(view);
    const dialogsBefore = drawn.ModalHost.length;
    await act(async () => bridge.deliver("menu-settings", null));
    await waitUntil(() => document.querySelector('[role="dialog"][aria-label="Settings"]'), "the settings dialog");
    expect(drawn.ModalHost.length).toBeGreaterThan(dialogsBefore);
    expect(drawn.ModalHost.at(-1)!.isSettingsOpen).toBe(true);
    const { onDismissSaveConflict } = drawn.ModalHost.at(-1)! as { onDismissSaveConflict: unknown };
    expect(drawn.ModalHost[0].onDismissSaveConflict).toBe(onDismissSaveConflict);
  });
});

describe("the sidebar's gutter", () => {
  it("marks the frame as resizing from the press to the release, and the width follows the pointer", async () => {
    const view = await start();
    const frame = view.container.querySelector(".app-container") as HTMLElement;
    const gutter = view.container.querySelector(".gutter")!;
    const from = Number.parseFloat(frame.style.getPropertyValue("--sidebar-w"));
    await act(async () => void fireEvent.pointerDown(gutter, { button: 0, buttons: 1, pointerId: 1, clientX: from }));
    expect(frame.classList.contains("sidebar-resizing")).toBe(true);
    expect(gutter.classList.contains("gutter--resizing")).toBe(true);
    for (const step of [10, 20, 30]) {
      await act(async () => void window.dispatchEvent(new PointerEvent("pointermove", { buttons: 1, pointerId: 1, clientX: from + step })));
      await pause(30);
    }
    expect(Number.parseFloat(frame.style.getPropertyValue("--sidebar-w"))).toBe(from + 30);
    await act(async () => void window.dispatchEvent(new PointerEvent("pointerup", { pointerId: 1, clientX: from + 30 })));
    expect(frame.classList.contains("sidebar-resizing")).toBe(false);
    expect(window.localStorage.getItem("velmor.sidebarWidth")).toBe(String(from + 30));
  });
});

const menuItem = (label: string) =>
  [...document.querySelectorAll<HTMLElement>("[role=menuitem]")].find((item) => item.textContent?.trim().startsWith(label));
const rowMenu = async (view: ReturnType<typeof render>) => {
  fireEvent.contextMenu(view.container.querySelector('[data-page-drag-id="a"] .page-row')!, { clientX: 20, clientY: 20 });
  await waitUntil(() => menuItem("Info"), "the row menu");
};
const chooseFromRowMenu = async (view: ReturnType<typeof render>, label: string) => {
  await rowMenu(view);
  await act(async () => void fireEvent.click(menuItem(label)!));
};
const dialogNamed = (name: string) => () => document.querySelector(`[role="dialog"][aria-label="${name}"]`);

describe("the first-run dialog", () => {
  const cases: Array<[string, (view: ReturnType<typeof render>) => Promise<unknown>, (view: ReturnType<typeof render>) => unknown]> = [
    ["the row menu", rowMenu, () => menuItem("Info")],
    [
      "the move-to submenu",
      async (view) => {
        await rowMenu(view);
        await act(async () => void fireEvent.mouseEnter(menuItem("Move to")!));
        await waitUntil(() => document.querySelector(".context-menu--submenu"), "the submenu");
      },
      () => document.querySelector(".context-menu--submenu"),
    ],
    [
      "the create menu",
      async (view) => {
        fireEvent.click(view.container.querySelector('button[aria-label="New"]')!);
        await waitUntil(() => document.querySelector(".create-menu"), "the create menu");
      },
      () => document.querySelector(".create-menu"),
    ],
    [
      "the editor's context menu",
      async (view) => {
        await openPage(view);
        fireEvent.contextMenu(view.container.querySelector(".page-editor")!, { clientX: 40, clientY: 50 });
        await waitUntil(() => document.querySelector(".context-menu--grouped"), "the editor's menu");
      },
      () => document.querySelector(".context-menu--grouped"),
    ],
    ["the info dialog", (view) => chooseFromRowMenu(view, "Info"), () => document.querySelector(".modal-overlay")],
    ["the version history", (view) => chooseFromRowMenu(view, "Version history"), () => document.querySelector(".modal-overlay")],
    [
      "the settings dialog",
      async () => {
        await act(async () => bridge.deliver("menu-settings", null));
        await waitUntil(dialogNamed("Settings"), "the settings dialog");
      },
      dialogNamed("Settings"),
    ],
    [
      "the new-folder row",
      async (view) => {
        await act(async () => bridge.deliver("menu-new-folder", null));
        await waitUntil(() => view.container.querySelector(".folder-row--editing"), "the new-folder row");
      },
      (view) => view.container.querySelector(".folder-row--editing"),
    ],
    [
      "the sidebar search",
      async (view) => {
        fireEvent.click(view.container.querySelector('button[aria-label="Search"]')!);
        await waitUntil(() => view.container.querySelector(".sidebar-header--search-open"), "the search");
        fireEvent.change(view.container.querySelector("input.sidebar-search")!, { target: { value: "Alp" } });
      },
      (view) => view.container.querySelector(".sidebar-header--search-open") ?? view.container.querySelector<HTMLInputElement>("input.sidebar-search")?.value,
    ],
  ];

  it.each(cases)("closes %s opened before it came", async (_what, openIt, isOpen) => {
    // The onboarding check answers late: the user has started using the window meanwhile.
    vault(false);
    bridge.hold.add("has_completed_onboarding");
    const view = render(<AppRoot />);
    await waitUntil(() => view.container.querySelector('[data-page-drag-id="a"]'), "the page row");
    await openIt(view);
    expect(isOpen(view)).toBeTruthy();
    await act(async () => bridge.held.find((call) => call.command === "has_completed_onboarding")!.resolve(false));
    await waitUntil(() => document.querySelector(".onboarding-overlay"), "the first-run dialog");
    await pause(20);
    expect(isOpen(view) || null).toBeNull();
  });
});
