// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, renderHook } from "@testing-library/react";
import type { DownloadEvent, Update } from "../../shell/updater";
import { LAST_UPDATE_CHECK_KEY } from "../settings/localStores";
import { formatBytes } from "../shared/format";
import { UpdateModal } from "./UpdateModal";
import type { UpdateModalState } from "./updateTexts";
import { useUpdater } from "./useUpdater";

const host = vi.hoisted(() => ({
  check: vi.fn<() => Promise<unknown>>(),
  relaunch: vi.fn<() => Promise<void>>(),
}));
vi.mock("../../shell/updater", () => ({ check: host.check }));
vi.mock("../../shell/process", () => ({ relaunch: host.relaunch }));

const HOUR = 3_600_000;

function fakeUpdate(version = "0.4.0") {
  let emit: (event: DownloadEvent) => void = () => undefined;
  let finish: (error?: unknown) => void = () => undefined;
  const update: Update & { emit: (e: DownloadEvent) => void; finish: (error?: unknown) => void } = {
    version,
    downloadAndInstall: vi.fn((onEvent?: (event: DownloadEvent) => void) => {
      emit = (e) => onEvent?.(e);
      return new Promise<void>((resolve, reject) => {
        finish = (error) => (error === undefined ? resolve() : reject(error));
      });
    }),
    close: vi.fn(async () => undefined),
    emit: (e) => emit(e),
    finish: (error) => finish(error),
  };
  return update;
}

function mount(autoCheckForUpdates = false) {
  const saveBeforeRestart = vi.fn(async () => undefined);
  const hook = renderHook((props: { auto: boolean }) => useUpdater({ autoCheckForUpdates: props.auto, saveBeforeRestart }), {
    initialProps: { auto: autoCheckForUpdates },
  });
  return { hook, saveBeforeRestart, modal: () => hook.result.current.updateModal };
}

const settle = () => act(async () => undefined);

beforeEach(() => {
  vi.useFakeTimers({ now: new Date("2026-12-16T12:00:00Z") });
  localStorage.clear();
  host.check.mockReset();
  host.relaunch.mockReset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the automatic check", () => {
  test.each([
    { name: "never checked", last: null, auto: true, checks: true },
    { name: "25 hours ago", last: 25 * HOUR, auto: true, checks: true },
    { name: "23 hours ago", last: 23 * HOUR, auto: true, checks: false },
    { name: "setting off", last: null, auto: false, checks: false },
  ])("$name", async ({ last, auto, checks }) => {
    if (last !== null) localStorage.setItem(LAST_UPDATE_CHECK_KEY, String(Date.now() - last));
    host.check.mockResolvedValue(null);
    mount(auto);
    await act(async () => void vi.advanceTimersByTime(2_999));
    expect(host.check).not.toHaveBeenCalled();
    await act(async () => void vi.advanceTimersByTime(1));
    expect(host.check).toHaveBeenCalledTimes(checks ? 1 : 0);
    if (checks) expect(Number(localStorage.getItem(LAST_UPDATE_CHECK_KEY))).toBe(Date.now());
  });

  test("an update found opens the dialog; a failure shows nothing and stores no time", async () => {
    host.check.mockResolvedValueOnce(fakeUpdate("0.4.0"));
    const first = mount(true);
    await act(async () => void vi.advanceTimersByTime(3_000));
    await settle();
    expect(first.modal()).toEqual({ phase: "available", version: "0.4.0" });
    cleanup();
    localStorage.clear();
    host.check.mockRejectedValueOnce(new Error("offline"));
    const second = mount(true);
    await act(async () => void vi.advanceTimersByTime(3_000));
    await settle();
    expect(second.modal()).toBeNull();
    expect(localStorage.getItem(LAST_UPDATE_CHECK_KEY)).toBeNull();
  });

  test("turning the setting on later schedules nothing; unmounting cancels the timer", async () => {
    host.check.mockResolvedValue(null);
    const { hook } = mount(false);
    hook.rerender({ auto: true });
    await act(async () => void vi.advanceTimersByTime(5_000));
    expect(host.check).not.toHaveBeenCalled();
    const other = mount(true);
    other.hook.unmount();
    await act(async () => void vi.advanceTimersByTime(5_000));
    expect(host.check).not.toHaveBeenCalled();
  });
});

describe("the dialog's state machine", () => {
  test("manual check: up to date, available, failure; a manual check stores no time", async () => {
    const { hook, modal } = mount();
    host.check.mockResolvedValueOnce(null);
    await act(() => hook.result.current.handleCheckForUpdates());
    expect(modal()).toEqual({ phase: "up-to-date" });
    host.check.mockResolvedValueOnce(fakeUpdate("0.5.0"));
    await act(() => hook.result.current.handleCheckForUpdates());
    expect(modal()).toEqual({ phase: "available", version: "0.5.0" });
    host.check.mockRejectedValueOnce(new Error("feed down"));
    await act(() => hook.result.current.handleCheckForUpdates());
    expect(modal()).toEqual({ phase: "error", message: "Could not check for updates. Please try again." });
    expect(localStorage.getItem(LAST_UPDATE_CHECK_KEY)).toBeNull();
  });

  test("checking ignores another check; a close while checking hides it until the result", async () => {
    const { hook, modal } = mount();
    let answer: (value: unknown) => void = () => undefined;
    host.check.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    let pending: Promise<void> = Promise.resolve();
    act(() => void (pending = hook.result.current.handleCheckForUpdates()));
    await settle();
    expect(modal()).toEqual({ phase: "checking" });
    await act(() => hook.result.current.handleCheckForUpdates());
    expect(host.check).toHaveBeenCalledTimes(1);
    act(() => hook.result.current.handleCloseUpdateModal());
    expect(modal()).toBeNull();
    await act(async () => {
      answer(null);
      await pending;
    });
    expect(modal()).toEqual({ phase: "up-to-date" });
  });

  test("install: progress with a known size, then ready; Later keeps it for the next check", async () => {
    const update = fakeUpdate("0.4.0");
    const { hook, modal } = mount();
    host.check.mockResolvedValueOnce(update);
    await act(() => hook.result.current.handleCheckForUpdates());
    let installing: Promise<void> = Promise.resolve();
    act(() => void (installing = hook.result.current.handleDownloadUpdate()));
    expect(modal()).toEqual({ phase: "downloading", version: "0.4.0", downloadedBytes: 0, totalBytes: null });
    act(() => update.emit({ event: "Started", data: { contentLength: 10_485_760 } }));
    act(() => update.emit({ event: "Progress", data: { chunkLength: 5_000_000 } }));
    act(() => update.emit({ event: "Progress", data: { chunkLength: 242_880 } }));
    expect(modal()).toEqual({ phase: "downloading", version: "0.4.0", downloadedBytes: 5_242_880, totalBytes: 10_485_760 });
    // A close request while downloading does nothing, nor does a check.
    act(() => hook.result.current.handleCloseUpdateModal());
    await act(() => hook.result.current.handleCheckForUpdates());
    expect(modal()?.phase).toBe("downloading");
    await act(async () => {
      update.finish();
      await installing;
    });
    expect(modal()).toEqual({ phase: "ready", version: "0.4.0" });
    act(() => update.emit({ event: "Progress", data: { chunkLength: 1 } }));
    expect(modal()).toEqual({ phase: "ready", version: "0.4.0" });
    act(() => hook.result.current.handleCloseUpdateModal());
    expect(modal()).toBeNull();
    await act(() => hook.result.current.handleCheckForUpdates());
    expect(modal()).toEqual({ phase: "ready", version: "0.4.0" });
    expect(host.check).toHaveBeenCalledTimes(1);
  });

  test("a failed install shows the download error; Retry checks the feed again", async () => {
    const update = fakeUpdate("0.4.0");
    const { hook, modal } = mount();
    host.check.mockResolvedValueOnce(update);
    await act(() => hook.result.current.handleCheckForUpdates());
    let installing: Promise<void> = Promise.resolve();
    act(() => void (installing = hook.result.current.handleDownloadUpdate()));
    await act(async () => {
      update.finish(new Error("The update's signature does not match the downloaded file"));
      await installing;
    });
    expect(modal()).toEqual({ phase: "error", message: "Download failed. Please try again." });
    host.check.mockResolvedValueOnce(null);
    await act(() => hook.result.current.handleUpdateModalRetry());
    expect(modal()).toEqual({ phase: "up-to-date" });
    // The handle was forgotten: Install does nothing now.
    await act(() => hook.result.current.handleDownloadUpdate());
    expect(update.downloadAndInstall).toHaveBeenCalledTimes(1);
  });

  test("closing an available update releases it", async () => {
    const update = fakeUpdate("0.4.0");
    const { hook, modal } = mount();
    host.check.mockResolvedValueOnce(update);
    await act(() => hook.result.current.handleCheckForUpdates());
    act(() => hook.result.current.handleCloseUpdateModal());
    expect(update.close).toHaveBeenCalledTimes(1);
    expect(modal()).toBeNull();
  });

  test("restart saves first, then relaunches; a failed relaunch closes and forgets the install", async () => {
    const update = fakeUpdate("0.4.0");
    const { hook, modal, saveBeforeRestart } = mount();
    host.check.mockResolvedValueOnce(update);
    await act(() => hook.result.current.handleCheckForUpdates());
    let installing: Promise<void> = Promise.resolve();
    act(() => void (installing = hook.result.current.handleDownloadUpdate()));
    await act(async () => {
      update.finish();
      await installing;
    });
    const order: string[] = [];
    saveBeforeRestart.mockImplementation(async () => void order.push("save"));
    host.relaunch.mockImplementation(async () => {
      order.push("relaunch");
      throw new Error("could not start");
    });
    await act(() => hook.result.current.handleRestartAfterUpdate());
    expect(order).toEqual(["save", "relaunch"]);
    expect(modal()).toBeNull();
    host.check.mockResolvedValueOnce(null);
    await act(() => hook.result.current.handleCheckForUpdates());
    expect(modal()).toEqual({ phase: "up-to-date" });
  });
});

describe("restart with edits that stay unsaved", () => {
  async function ready() {
    const update = fakeUpdate("0.4.0");
    const mounted = mount();
    host.check.mockResolvedValueOnce(update);
    await act(() => mounted.hook.result.current.handleCheckForUpdates());
    let installing: Promise<void> = Promise.resolve();
    act(() => void (installing = mounted.hook.result.current.handleDownloadUpdate()));
    await act(async () => {
      update.finish();
      await installing;
    });
    return mounted;
  }

  test.each([
    ["the open page's save", false, undefined],
    ["another window's flush", true, { unsaved: true }],
  ] as const)("%s keeps the dialog open, saying so, and the install waiting", async (_name, saved, relaunchAnswer) => {
    const { hook, modal, saveBeforeRestart } = await ready();
    saveBeforeRestart.mockImplementation(async () => saved as never);
    host.relaunch.mockResolvedValueOnce(relaunchAnswer as never);
    await act(() => hook.result.current.handleRestartAfterUpdate());
    expect(host.relaunch).toHaveBeenCalledTimes(saved ? 1 : 0);
    expect(modal()).toEqual({ phase: "ready", version: "0.4.0", unsaved: true });
    act(() => hook.result.current.handleCloseUpdateModal());
    await act(() => hook.result.current.handleCheckForUpdates());
    expect(modal()).toEqual({ phase: "ready", version: "0.4.0" });
  });
});

describe("UpdateModal", () => {
  function show(state: UpdateModalState) {
    const handlers = { onClose: vi.fn(), onInstall: vi.fn(), onRestart: vi.fn(), onRetry: vi.fn() };
    const view = render(<UpdateModal appVersion="0.3.0" updateModal={state} formatBytes={formatBytes} {...handlers} />);
    const buttons = () => [...view.container.querySelectorAll(".modal-actions button")].map((b) => b.textContent);
    return { view, handlers, buttons, text: () => view.container.querySelector(".modal-body")?.textContent };
  }

  test.each<[UpdateModalState, string, string[]]>([
    [{ phase: "checking" }, "Checking for updates…", []],
    [{ phase: "up-to-date" }, "You’re on the latest version.Velmor v0.3.0", ["Close"]],
    [{ phase: "available", version: "0.4.0" }, "Update availablev0.4.0 is ready to install.", ["Not now", "Install"]],
    [
      { phase: "downloading", version: "0.4.0", downloadedBytes: 5_242_880, totalBytes: 10_485_760 },
      "Downloading updatev0.4.05.0 MB of 10.0 MB",
      [],
    ],
    [{ phase: "downloading", version: "0.4.0", downloadedBytes: 2048, totalBytes: null }, "Downloading updatev0.4.02 KB downloaded", []],
    [
      { phase: "ready", version: "0.4.0" },
      "✓ Update installedVelmor v0.4.0 has been installed. Restart to start using the new version.",
      ["Later", "Restart now"],
    ],
    [
      { phase: "ready", version: "0.4.0", unsaved: true },
      "✓ Update installedVelmor v0.4.0 has been installed. Restart to start using the new version." +
        "Some edits could not be saved, so Velmor did not restart. Save them, then try again.",
      ["Later", "Restart now"],
    ],
    [{ phase: "error", message: "Download failed. Please try again." }, "Update failedDownload failed. Please try again.", ["Close", "Retry"]],
  ])("%o", (state, text, buttons) => {
    const modal = show(state);
    expect(modal.text()).toBe(text);
    expect(modal.buttons()).toEqual(buttons);
    expect(modal.view.getByRole("dialog").getAttribute("aria-label")).toBe("Update available");
  });

  test("the bar fills by the share downloaded, or sweeps when the size is unknown", () => {
    const known = show({ phase: "downloading", version: "0.4.0", downloadedBytes: 5_242_880, totalBytes: 10_485_760 });
    expect((known.view.container.querySelector(".update-progress-bar") as HTMLElement).style.width).toBe("50%");
    cleanup();
    const unknown = show({ phase: "downloading", version: "0.4.0", downloadedBytes: 10, totalBytes: 0 });
    expect(unknown.view.container.querySelector(".update-progress-bar--indeterminate")).not.toBeNull();
  });

  test("the buttons and a press on the backdrop call their actions", () => {
    const ready = show({ phase: "ready", version: "0.4.0" });
    fireEvent.click(ready.view.getByText("Restart now"));
    fireEvent.click(ready.view.getByText("Later"));
    fireEvent.mouseDown(ready.view.container.querySelector(".modal-overlay")!);
    expect(ready.handlers.onRestart).toHaveBeenCalledTimes(1);
    expect(ready.handlers.onClose).toHaveBeenCalledTimes(2);
    cleanup();
    const failed = show({ phase: "error", message: "x" });
    fireEvent.click(failed.view.getByText("Retry"));
    expect(failed.handlers.onRetry).toHaveBeenCalledTimes(1);
    cleanup();
    const available = show({ phase: "available", version: "0.4.0" });
    fireEvent.click(available.view.getByText("Install"));
    expect(available.handlers.onInstall).toHaveBeenCalledTimes(1);
  });
});
