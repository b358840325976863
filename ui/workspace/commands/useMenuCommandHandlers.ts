import { useMemo } from "react";
import type { AppSettings } from "../settings/appSettings";
import type { DesktopEventHandlers } from "../frame/useDesktopEvents";
import {
  resetFontSize,
  toggleBubbleMenu,
  toggleSpellcheck,
  withFontFamily,
  withFontSizeChange,
  withPageWidth,
  withTheme,
  type SettingsUpdate,
} from "./menuSettings";

/** What the menu's events act on, from the workspace controller. */
export interface MenuCommandContext {
  hasVault: boolean;
  /** The open page, when there is one. */
  openPage: { id: string; source: "active" | "trash"; isDirty: boolean } | null;
  closeTransientMenus: () => void;
  handleNewPage: (folderId: string | null) => unknown;
  openSidebar: () => void;
  startCreateFolder: () => unknown;
  saveNow: (clearTimer: boolean, mode: "manual") => unknown;
  handleImportMarkdown: () => unknown;
  handleExportPageMarkdown: (pageId: string) => unknown;
  handleExportPagePdf: (pageId: string) => unknown;
  handleExportAllMarkdown: () => unknown;
  handleCheckForUpdates: () => unknown;
  openSettings: () => void;
  adjustZoomScale: (direction: 1 | -1) => void;
  resetZoomScale: () => void;
  handleFormatMenuCommand: (command: string) => unknown;
  updateSettings: (update: (settings: AppSettings) => AppSettings) => void;
}

export type MenuCommandHandlers = Omit<DesktopEventHandlers, "onFormatMenuCommand" | "onInsertImage" | "onInsertDroppedImagePaths"> & {
  handleMenuExportPagePdf: () => void;
};

/** What each menu event does (the blocking flags are applied where the events arrive). */
export function menuCommandHandlers(c: MenuCommandContext): MenuCommandHandlers {
  const activePageId = () => (c.openPage && c.openPage.source === "active" ? c.openPage.id : null);
  const withVault = (run: () => unknown) => () => {
    if (!c.hasVault) return;
    c.closeTransientMenus();
    void run();
  };
  const onActivePage = (run: (id: string) => unknown) => () => {
    const id = activePageId();
    if (id === null) return;
    c.closeTransientMenus();
    void run(id);
  };
  const setting = (update: SettingsUpdate | null) => {
    if (update) c.updateSettings(update);
  };
  const exportPdf = onActivePage(c.handleExportPagePdf);
  return {
    onMenuNewPage: withVault(() => c.handleNewPage(null)),
    onMenuNewFolder: withVault(() => {
      c.openSidebar();
      return c.startCreateFolder();
    }),
    onMenuSave: () => {
      if (c.openPage && c.openPage.source === "active" && c.openPage.isDirty) void c.saveNow(true, "manual");
    },
    onMenuImportMarkdown: withVault(c.handleImportMarkdown),
    onMenuExportPageMarkdown: onActivePage(c.handleExportPageMarkdown),
    onMenuExportPagePdf: exportPdf,
    handleMenuExportPagePdf: exportPdf,
    onMenuExportMarkdown: withVault(c.handleExportAllMarkdown),
    onMenuCheckUpdates: () => {
      c.closeTransientMenus();
      void c.handleCheckForUpdates();
    },
    onMenuSettings: () => {
      c.closeTransientMenus();
      c.openSettings();
    },
    onMenuZoomIn: () => c.adjustZoomScale(1),
    onMenuZoomOut: () => c.adjustZoomScale(-1),
    onMenuZoomReset: () => c.resetZoomScale(),
    onMenuUndo: () => void c.handleFormatMenuCommand("edit.undo"),
    onMenuRedo: () => void c.handleFormatMenuCommand("edit.redo"),
    onMenuSpellcheckToggle: () => c.updateSettings(toggleSpellcheck),
    onMenuFontFamily: (payload) => setting(withFontFamily(payload)),
    onMenuFontSizeChange: (payload) => setting(withFontSizeChange(payload)),
    onMenuFontSizeReset: () => c.updateSettings(resetFontSize),
    onMenuPageWidth: (payload) => setting(withPageWidth(payload)),
    onMenuTheme: (payload) => setting(withTheme(payload)),
    onMenuBubbleMenuToggle: () => c.updateSettings(toggleBubbleMenu),
  };
}

/** The context's handlers: the memo is renewed when one of them changes. */
const HANDLER_KEYS = [
  "closeTransientMenus",
  "handleNewPage",
  "openSidebar",
  "startCreateFolder",
  "saveNow",
  "handleImportMarkdown",
  "handleExportPageMarkdown",
  "handleExportPagePdf",
  "handleExportAllMarkdown",
  "handleCheckForUpdates",
  "openSettings",
  "adjustZoomScale",
  "resetZoomScale",
  "handleFormatMenuCommand",
  "updateSettings",
] as const satisfies ReadonlyArray<keyof MenuCommandContext>;
// Fails to compile when a handler is added to MenuCommandContext but not to the list above.
const everyHandlerListed: Exclude<keyof MenuCommandContext, "hasVault" | "openPage" | (typeof HANDLER_KEYS)[number]> extends never
  ? true
  : never = true;
void everyHandlerListed;

export function useMenuCommandHandlers(c: MenuCommandContext): MenuCommandHandlers {
  const { hasVault, openPage } = c;
  const pageId = openPage?.id;
  const pageSource = openPage?.source;
  const pageDirty = openPage?.isDirty;
  return useMemo(
    () =>
      // A copy: the handlers read the context when they run, so it holds this render's values.
      menuCommandHandlers({
        ...c,
        openPage: pageId !== undefined && pageSource ? { id: pageId, source: pageSource, isDirty: !!pageDirty } : null,
      }),
    // Keyed on the open page's parts and the listed handlers, not on `c`, which is a new object each render.
    [hasVault, pageId, pageSource, pageDirty, ...HANDLER_KEYS.map((key) => c[key])],
  );
}
