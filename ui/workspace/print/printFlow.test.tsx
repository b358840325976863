import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ShellMessage } from "../../shell/bridge";
import { installTestBridge } from "../../shell/testBridge";
import { useExportState } from "../importExport/useExportState";
import { PRINT_CLEANUP_FALLBACK_MS, PRINT_FOCUS_CLEANUP_DELAY_MS, startPrintSession } from "./printSession";
import { PRINT_CONTAINER_ID } from "./printStyle";
import { usePdfExport, type UsePdfExportOptions } from "./usePdfExport";

const tree = { title: "Trip", fileName: "Trip", bodyHtml: "<p>Body</p>" };
const printed = () => document.getElementById(PRINT_CONTAINER_ID);
const printStyle = () => document.head.querySelector("style[data-velmor-print]");

// The test window has no print dialog of its own.
function stubPrint() {
  const print = vi.fn();
  window.print = print;
  return print;
}

beforeEach(() => {
  vi.useFakeTimers();
  document.title = "Velmor";
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((run) => {
    setTimeout(() => run(0), 16);
    return 1;
  });
});

const sessions: Array<{ cleanup: () => void }> = [];

afterEach(() => {
  for (const session of sessions.splice(0)) session.cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.__VELMOR__;
  printed()?.remove();
  printStyle()?.remove();
});

describe("print session", () => {
  it.each<[string, () => void, number]>([
    ["after printing", () => window.dispatchEvent(new Event("afterprint")), 0],
    ["when the window has its focus back", () => window.dispatchEvent(new FocusEvent("focus")), PRINT_FOCUS_CLEANUP_DELAY_MS],
    ["when nothing says the dialog closed", () => {}, PRINT_CLEANUP_FALLBACK_MS],
  ])("shows the page to the print dialog and takes it away %s", async (_name, signal, delay) => {
    const print = stubPrint();
    sessions.push(startPrintSession(tree, { fontSize: 17 }));
    expect(document.title).toBe("Trip");
    expect(document.body.lastElementChild).toBe(printed());
    expect(printed()!.textContent).toBe("TripBody");
    expect(printStyle()).not.toBeNull();
    expect(print).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(16);
    expect(print).toHaveBeenCalledTimes(1);

    signal();
    await vi.advanceTimersByTimeAsync(delay);
    expect(printed()).toBeNull();
    expect(printStyle()).toBeNull();
    expect(document.title).toBe("Velmor");
  });

  it("cleans up once and leaves a later title alone", async () => {
    stubPrint();
    const session = startPrintSession(tree, {});
    sessions.push(session);
    await vi.advanceTimersByTimeAsync(16);
    session.cleanup();
    document.title = "Later";
    window.dispatchEvent(new Event("afterprint"));
    await vi.advanceTimersByTimeAsync(PRINT_CLEANUP_FALLBACK_MS);
    expect(document.title).toBe("Later");
  });
});

type Handler = (args: Record<string, unknown>) => unknown;

/** A host answering commands, and shell operations under their names; a handler may throw to reject. */
function installHost(commands: Record<string, Handler>) {
  return installTestBridge(async (message: ShellMessage) => {
    if (message.kind !== "invoke" && message.kind !== "shell") return { ok: true, value: null };
    const name = message.kind === "invoke" ? message.command : message.op;
    const handler = commands[name];
    if (!handler) return { ok: false, error: `command ${name} not found` };
    try {
      return { ok: true, value: (await handler(message.args)) ?? null };
    } catch (error) {
      return { ok: false, error };
    }
  });
}

const storedPage = {
  page: {
    id: "p1",
    title: "Stored",
    content: { type: "doc", content: [{ type: "title", content: [{ type: "text", text: "Trip" }] }, { type: "paragraph", content: [{ type: "text", text: "Body" }] }] },
  },
  etag: "e",
};

function renderPdfExport(overrides: Partial<UsePdfExportOptions> = {}) {
  const failure = { markVaultReconnect: vi.fn(), setSaveStatus: vi.fn(), setSaveError: vi.fn() };
  const { result } = renderHook(() => {
    const exportState = useExportState();
    return {
      exportState,
      pdf: usePdfExport({
        hasVault: true,
        exportState,
        settings: {},
        currentPageRef: { current: storedPage.page as never },
        currentPageSourceRef: { current: "active" },
        isDirtyRef: { current: false },
        saveNow: vi.fn(async () => {}),
        ...failure,
        ...overrides,
      }),
    };
  });
  return { result, failure };
}

describe("usePdfExport", () => {
  it("prints the stored page through the host, laid out for paper until the host is done", async () => {
    let finish: (value: unknown) => void = () => {};
    const seen: Array<string | undefined> = [];
    installHost({
      read_page: () => storedPage,
      "webview.print": () => {
        seen.push(printed()?.textContent, document.title);
        return new Promise((resolve) => (finish = resolve));
      },
    });
    const { result } = renderPdfExport();
    let running!: Promise<void>;
    act(() => void (running = result.current.pdf.handleExportPagePdf("p1")));
    await act(() => vi.advanceTimersByTimeAsync(16));
    expect(seen).toEqual(["TripBody", "Trip"]);
    window.dispatchEvent(new Event("afterprint"));
    window.dispatchEvent(new FocusEvent("focus"));
    await act(() => vi.advanceTimersByTimeAsync(PRINT_CLEANUP_FALLBACK_MS));
    expect(printed(), "still there while the dialog is open").not.toBeNull();
    expect(result.current.exportState.exportInFlightRef.current).toBe(true);

    await act(async () => {
      finish({ printed: true });
      await running;
    });
    expect(printed()).toBeNull();
    expect(document.title).toBe("Velmor");
    expect(result.current.exportState.exportInFlightRef.current).toBe(false);
    expect(result.current.exportState.exportMarkdownStatus).toBeNull();
  });

  it.each<[string, Partial<UsePdfExportOptions>, Record<string, Handler>, string | null]>([
    ["unsaved changes that stay unsaved", { isDirtyRef: { current: true } }, { read_page: () => storedPage }, "Save changes before exporting."],
    [
      "a page that cannot be read",
      {},
      { read_page: () => { throw { code: "NotFound", message: "Page not found" }; } },
      "PDF export failed: Page not found",
    ],
    ["no vault", { hasVault: false }, { read_page: () => storedPage }, null],
    [
      "a print the host refuses",
      {},
      { read_page: () => storedPage, "webview.print": () => { throw "webview.print is not available in this version of the program"; } },
      "PDF export failed: webview.print is not available in this version of the program",
    ],
  ])("does not print with %s", async (_name, overrides, commands, status) => {
    const bridge = installHost(commands);
    const { result, failure } = renderPdfExport(overrides);
    await act(async () => {
      const running = result.current.pdf.handleExportPagePdf("p1");
      await vi.advanceTimersByTimeAsync(16);
      await running;
    });
    const asked = bridge.sent.filter((m) => m.kind === "shell" && m.op === "webview.print").length;
    expect(asked).toBe(commands["webview.print"] ? 1 : 0);
    expect(printed()).toBeNull();
    expect(result.current.exportState.exportMarkdownStatus?.message ?? null).toBe(status);
    expect(result.current.exportState.exportInFlightRef.current).toBe(false);
    expect(failure.setSaveStatus).toHaveBeenCalledTimes(status?.startsWith("PDF") ? 1 : 0);
  });

  it("ignores a request while another export runs", async () => {
    const read = vi.fn(() => storedPage);
    installHost({ read_page: read });
    const { result } = renderPdfExport();
    result.current.exportState.exportInFlightRef.current = true;
    await act(() => result.current.pdf.handleExportPagePdf("p1"));
    expect(read).not.toHaveBeenCalled();
  });
});
