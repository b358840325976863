// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { installFakeBridge, waitUntil, type FakeBridge } from "../testing/fakeBridge";
import OnboardingModal from "./OnboardingModal";
import { hintRows } from "./onboardingTexts";

const chosenFolder = vi.hoisted(() => ({ answer: null as unknown }));
vi.mock("../../shell/dialogs", () => ({
  open: vi.fn(async () => {
    if (chosenFolder.answer instanceof Error) throw chosenFolder.answer;
    return chosenFolder.answer;
  }),
}));

let bridge: FakeBridge;
beforeEach(() => {
  chosenFolder.answer = "/home/me/Old notes";
  bridge = installFakeBridge({ complete_onboarding: () => null });
});
afterEach(() => {
  cleanup();
  bridge.uninstall();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function show(overrides: Partial<Parameters<typeof OnboardingModal>[0]> = {}) {
  const onComplete = vi.fn();
  const onEnableIcloudSync = vi.fn(async () => undefined);
  const view = render(<OnboardingModal onComplete={onComplete} icloudSyncAvailable={false} onEnableIcloudSync={onEnableIcloudSync} {...overrides} />);
  const button = (label: string) => [...view.container.querySelectorAll("button")].find((b) => b.textContent === label);
  const click = (label: string) => {
    const target = button(label);
    if (!target) throw new Error(`no button "${label}" in: ${view.container.textContent}`);
    fireEvent.click(target);
  };
  const heading = () => view.container.querySelector("#onboarding-heading")?.textContent;
  const activeDot = () => [...view.container.querySelectorAll(".onboarding-dot")].findIndex((d) => d.classList.contains("onboarding-dot--active")) + 1;
  return { view, onComplete, onEnableIcloudSync, button, click, heading, activeDot };
}

describe("the first-run dialog", () => {
  it("walks from the greeting to the hand-off, goes back from the hints to the import, and finishes", async () => {
    const d = show();
    expect([d.heading(), d.activeDot()]).toEqual(["velmor", 1]);
    d.click("Continue");
    expect([d.heading(), d.activeDot()]).toEqual(["Import existing notes", 2]);
    d.click("skip");
    expect([d.heading(), d.activeDot()]).toEqual(["A few things to know", 3]);
    d.click("← back");
    expect(d.heading()).toBe("Import existing notes");
    d.click("skip");
    d.click("Continue");
    expect(d.heading()).toBe("You're all set.");
    expect(d.view.container.querySelector(".onboarding-dots")).toBeNull();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(d.heading()).toBe("You're all set.");
    d.click("Start writing");
    await waitUntil(() => d.onComplete.mock.calls.length === 1, "the completion");
    expect(bridge.callsOf("complete_onboarding")).toHaveLength(1);
    expect(d.onEnableIcloudSync).not.toHaveBeenCalled();
  });

  it.each([
    { answer: { success: true, importedCount: 1, skippedCount: 0 }, message: "✓ 1 notes imported", error: false },
    { answer: { code: "InvalidVault", message: "no vault" }, message: "No Velmor notes found at that location. Try another folder or skip this step.", error: true },
    { answer: { code: "IoError", message: "Failed to read the folder" }, message: "Failed to read the folder", error: true },
  ])("imports an earlier folder and says how it went: $message", async ({ answer, message, error }) => {
    bridge.handlers.migrate_vault = () => {
      if ("code" in answer) throw answer;
      return answer;
    };
    const d = show();
    d.click("Continue");
    d.click("📁 Choose folder");
    await waitUntil(() => d.view.container.querySelector(".onboarding-result:not(.onboarding-result--empty)"), "the result line");
    const line = d.view.container.querySelector(".onboarding-result")!;
    expect(line.textContent).toBe(message);
    expect(line.getAttribute("role")).toBe(error ? "alert" : null);
    expect(bridge.callsOf("migrate_vault")).toEqual([{ path: "/home/me/Old notes" }]);
    // A success replaces the folder block and "skip" with "Done"; a failure lets the user try again.
    expect(Boolean(d.button("📁 Choose folder"))).toBe(error);
    expect(Boolean(d.button("skip"))).toBe(error);
    expect(Boolean(d.button("Done"))).toBe(!error);
    if (!error) {
      d.click("Done");
      d.click("← back");
      expect(d.view.container.querySelector(".onboarding-result")!.textContent).toBe(message);
      expect(d.button("Done")).toBeTruthy();
    }
  });

  it.each([
    ["is cancelled", null],
    ["fails", new Error("no portal")],
  ])("leaves the import screen as it was when the folder picker %s", async (_, answer) => {
    chosenFolder.answer = answer;
    const d = show();
    d.click("Continue");
    d.click("📁 Choose folder");
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(bridge.callsOf("migrate_vault")).toHaveLength(0);
    expect(d.view.container.querySelector(".onboarding-result--empty")).not.toBeNull();
    expect(d.button("skip")).toBeTruthy();
  });

  it("stays on the hand-off with an alert when the completion cannot be recorded, and can try again", async () => {
    let fail = true;
    bridge.handlers.complete_onboarding = () => {
      if (fail) throw "The settings folder is read-only";
      return null;
    };
    const alert = vi.fn();
    vi.stubGlobal("alert", alert);
    const d = show();
    d.click("Continue");
    d.click("skip");
    d.click("Continue");
    d.click("Start writing");
    await waitUntil(() => alert.mock.calls.length === 1, "the alert");
    expect(alert).toHaveBeenCalledWith("The settings folder is read-only");
    expect(d.onComplete).not.toHaveBeenCalled();
    expect(d.heading()).toBe("You're all set.");
    fail = false;
    d.click("Start writing");
    await waitUntil(() => d.onComplete.mock.calls.length === 1, "the completion");
  });

  it("offers sync only where it is available, and turns it on without waiting when chosen", async () => {
    const off = show();
    off.click("Continue");
    off.click("skip");
    expect(off.view.container.querySelector(".onboarding-icloud-row")).toBeNull();
    cleanup();

    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const d = show({ icloudSyncAvailable: true, onEnableIcloudSync: vi.fn(() => Promise.reject(new Error("offline"))) });
    d.click("Continue");
    d.click("skip");
    const row = d.view.container.querySelector(".onboarding-icloud-row")!;
    expect(row.textContent).toContain("Sync notes through your sync folder");
    fireEvent.click(row.querySelector("input")!);
    d.click("Continue");
    d.click("Start writing");
    await waitUntil(() => d.onComplete.mock.calls.length === 1, "the completion");
    await waitUntil(() => errors.mock.calls.length === 1, "the console line");
    expect(errors.mock.calls[0][0]).toBe("[onboarding] iCloud enable failed, user can retry in settings:");
  });
});

describe("the hints", () => {
  it.each([false, true])("say what each key does in this program (macOS keys: %s)", (isMac) => {
    // The key exports every note as Markdown (the menu's "Export All Markdown…"); printing has its own key.
    expect(hintRows(isMac)).toContainEqual([isMac ? "⌘ ⇧ E" : "Ctrl Shift E", "Export all notes as Markdown"]);
  });
});

describe("panel height", () => {
  it("follows the screen's layout height, not its box while the panel opens scaled down", () => {
    // The opening animation scales the panel to 0.97: its box is shorter than its layout.
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(300);
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({ height: 291 } as DOMRect);
    const { view } = show();
    expect(view.container.querySelector<HTMLElement>(".onboarding-content")?.style.height).toBe("300px");
  });
});
