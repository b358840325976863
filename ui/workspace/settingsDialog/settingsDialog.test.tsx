import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_SETTINGS, loadSettings, saveSettings, type AppSettings } from "../settings/appSettings";
import { installFakeBridge, waitUntil, type FakeBridge } from "../testing/fakeBridge";
import SettingsModal, { type SettingsModalProps } from "./SettingsModal";
import { SWITCHING_LONG_MS, syncStatusLine, type SyncStatusInput } from "./syncStatusLine";

const progress = (phase: string, over: Partial<{ noteCount: number; total: number; error: string | null }> = {}) => ({
  phase, current: 0, total: 0, noteCount: 0, error: null, ...over,
});

describe("sync status line", () => {
  it("shows the first case that applies", () => {
    const quiet: SyncStatusInput = {
      progress: null, switchingLong: false, statusMessage: null, syncAvailable: true, syncEnabled: false,
      usingLocalFallback: false, showLastSyncedStatus: false, lastSyncedLabel: "",
    };
    const cases: Array<[Partial<SyncStatusInput>, string | null, string?]> = [
      [{ progress: progress("error", { error: "Copy failed" }), statusMessage: "x" }, "Copy failed", "warning"],
      [{ progress: progress("error") }, "Sync failed.", "warning"],
      [{ progress: progress("preparing") }, "Preparing…", "pulse"],
      [{ progress: progress("copying", { noteCount: 12, total: 30 }) }, "Syncing 12 notes…", "pulse"],
      [{ progress: progress("copying", { total: 30 }) }, "Syncing files…", "pulse"],
      [{ progress: progress("copying") }, "Preparing…", "pulse"],
      [{ progress: progress("switching") }, "Finishing up…", "pulse"],
      [{ progress: progress("switching"), switchingLong: true }, "Finalizing sync in background — you can keep using Velmor.", "pulse"],
      [{ progress: progress("done"), statusMessage: "Conflict" }, "Conflict", "pulse"],
      [{ syncAvailable: false }, "No sync folder is set up. Choose one below.", "warning"],
      [{ syncAvailable: false, syncEnabled: true, usingLocalFallback: true }, "Sync folder temporarily unavailable — notes saved locally.", "warning"],
      [{ syncEnabled: true, showLastSyncedStatus: true, lastSyncedLabel: "just now" }, "Last synced: just now", "synced"],
      [{ syncEnabled: true }, null],
      [{}, null],
    ];
    for (const [over, text, style] of cases) {
      const line = syncStatusLine({ ...quiet, ...over });
      expect(line?.text ?? null, JSON.stringify(over)).toBe(text);
      if (style) expect(line?.style).toBe(style);
    }
  });
});

let bridge: FakeBridge;
beforeEach(() => {
  window.localStorage.clear();
  bridge = installFakeBridge({ get_sync_folder: () => ({ path: null, source: "none" }) });
});
afterEach(() => {
  cleanup();
  bridge.uninstall();
  vi.useRealTimers();
});

function Harness(over: Partial<SettingsModalProps> & { onSettings?: (s: AppSettings) => void }) {
  const [settings, setSettingsState] = useState<AppSettings>(loadSettings);
  const [tab, setTab] = useState(over.settingsTab ?? "general");
  const props: SettingsModalProps = {
    isMac: false, appVersion: "0.3.0", settings,
    setSettings: (update) =>
      setSettingsState((previous) => {
        const next = update(previous);
        saveSettings(next);
        return next;
      }),
    settingsTab: tab, setSettingsTab: setTab, pagesCount: 2, hasVault: true, isExportingMarkdown: false,
    exportMarkdownStatus: null, closing: false, onClose: vi.fn(), setInnerDialogClose: vi.fn(), onExportAllMarkdown: vi.fn(), onOpenWebsite: vi.fn(),
    onSendFeedback: vi.fn(), icloudSyncEnabled: false, icloudSyncAvailable: true, icloudUsingLocalFallback: false,
    icloudStatusMessage: null, icloudSyncProgress: null, showLastSyncedStatus: false, lastSyncedLabel: "",
    isIcloudSyncBusy: false, onToggleIcloudSync: vi.fn(),
    syncFolder: { path: "/home/me/Cloud", source: "chosen", choosing: false, error: null }, onChooseSyncFolder: vi.fn(),
    ...over,
  };
  return <SettingsModal {...props} settingsTab={tab} />;
}

const section = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
const flip = (label: string) => fireEvent.click(screen.getByRole("checkbox", { name: label }));

describe("settings dialog", () => {
  it("stores every preference it changes, so a fresh load reads them back", () => {
    render(<Harness />);
    flip("Confirm before permanent delete");
    flip("Automatic updates");
    section("Window");
    fireEvent.change(screen.getByRole("combobox", { name: "Appearance" }), { target: { value: "dark" } });
    flip("Show folder note counts");
    flip("Reopen last note on launch");
    flip("Remember window size and position");
    section("Editor");
    fireEvent.change(screen.getByRole("combobox", { name: "Default note width" }), { target: { value: "wide" } });
    fireEvent.click(screen.getByRole("button", { name: /System default/ }));
    fireEvent.click(screen.getByRole("option", { name: "Lora" }));
    expect(screen.queryByRole("listbox")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Larger" }));
    flip("Spell-check");
    flip("Show slash hint on empty lines");
    flip("Show keyboard hints");
    flip("Show formatting toolbar on text selection");
    section("Export");
    flip("Overwrite existing export files");
    const d = DEFAULT_SETTINGS;
    expect(loadSettings()).toEqual({
      ...d,
      confirmPermanentDelete: !d.confirmPermanentDelete, autoCheckForUpdates: !d.autoCheckForUpdates, theme: "dark",
      showFolderCounts: !d.showFolderCounts, reopenLastNote: !d.reopenLastNote, rememberWindowState: !d.rememberWindowState,
      defaultPageWidth: "wide", fontFamily: "lora", fontSize: d.fontSize + 1, spellcheckEnabled: !d.spellcheckEnabled,
      showSlashHint: !d.showSlashHint, showKeyboardHints: !d.showKeyboardHints, showBubbleMenu: !d.showBubbleMenu,
      exportOverwriteExisting: !d.exportOverwriteExisting,
    });
  });

  it("bounds the font size stepper at 13 and 24", () => {
    const cases: Array<[number, boolean, boolean]> = [[13, true, false], [23, false, false], [24, false, true]];
    for (const [size, minusOff, plusOff] of cases) {
      saveSettings({ ...DEFAULT_SETTINGS, fontSize: size });
      const view = render(<Harness settingsTab="editor" />);
      expect((screen.getByRole("button", { name: "Smaller" }) as HTMLButtonElement).disabled).toBe(minusOff);
      expect((screen.getByRole("button", { name: "Larger" }) as HTMLButtonElement).disabled).toBe(plusOff);
      view.unmount();
    }
    saveSettings({ ...DEFAULT_SETTINGS, fontSize: 23 });
    render(<Harness settingsTab="editor" />);
    fireEvent.click(screen.getByRole("button", { name: "Larger" }));
    expect(loadSettings().fontSize).toBe(24);
  });

  it("words the export row for one note and disables it for none", () => {
    const one = render(<Harness settingsTab="export" pagesCount={1} />);
    expect(one.container.textContent).toContain("1 note as Markdown");
    one.unmount();
    render(<Harness settingsTab="export" pagesCount={0} />);
    expect((screen.getByRole("button", { name: /Export all/ }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("lists this platform's keys, the global note included", () => {
    const view = render(<Harness settingsTab="shortcuts" />);
    const text = view.container.textContent ?? "";
    expect(text).toContain("New note (global)CtrlSuperO");
    expect(text).toContain("New folderCtrlShiftN");
    expect(text).not.toMatch(/[⌘⇧⌃]/);
  });

  it("ignores the sync switch while a switch runs, and shows the 15 s text", () => {
    vi.useFakeTimers();
    const onToggle = vi.fn();
    const view = render(<Harness isIcloudSyncBusy onToggleIcloudSync={onToggle} icloudSyncProgress={progress("switching")} />);
    flip("Folder Sync");
    expect(onToggle).not.toHaveBeenCalled();
    expect((screen.getByRole("checkbox", { name: "Folder Sync" }) as HTMLInputElement).checked).toBe(false);
    expect(view.container.textContent).toContain("Finishing up…");
    act(() => void vi.advanceTimersByTime(SWITCHING_LONG_MS));
    expect(view.container.textContent).toContain("Finalizing sync in background");
  });

  it("hands Escape the confirmation's closing while it is open, and takes it back", () => {
    let close: (() => void) | null = null;
    render(<Harness setInnerDialogClose={(fn) => (close = fn)} />);
    expect(close).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Reset local data" }));
    expect(close).not.toBeNull();
    act(() => close!());
    expect(screen.queryByRole("dialog", { name: "Reset local data?" })).toBeNull();
    expect(screen.getByRole("dialog", { name: "Settings" })).toBeTruthy();
    expect(close).toBeNull();
  });

  it("shows a failed reset under its row and closes the confirmation", async () => {
    bridge.handlers.reset_local_data = () => {
      throw { code: "ResetFailed", message: "Failed to resolve app data dir: gone" };
    };
    render(<Harness />);
    fireEvent.click(screen.getByRole("button", { name: "Reset local data" }));
    expect(screen.getByRole("dialog", { name: "Reset local data?" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Reset and restart" }));
    await waitUntil(() => screen.queryByRole("alert"), "the reset error");
    expect(screen.getByRole("alert").textContent).toBe("Failed to resolve app data dir: gone");
    expect(screen.queryByRole("dialog", { name: "Reset local data?" })).toBeNull();
  });

  it("offers the sync folder and keeps it when the environment names it", () => {
    const onChoose = vi.fn();
    const view = render(<Harness onChooseSyncFolder={onChoose} />);
    fireEvent.click(screen.getByRole("button", { name: "Change…" }));
    expect(onChoose).toHaveBeenCalledOnce();
    view.unmount();
    render(<Harness syncFolder={{ path: "/srv/c", source: "environment", choosing: false, error: null }} />);
    expect(screen.getByText("/srv/c (set by VELMOR_CLOUD_CONTAINER)")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Change…" }) as HTMLButtonElement).disabled).toBe(true);
  });
});
