import { afterEach, describe, expect, it } from "vitest";
import { DEFAULT_SETTINGS, loadSettings, resolvePageWidth, saveSettings, SETTINGS_STORAGE_KEY } from "./appSettings";
import {
  clampZoomScale,
  LAST_OPENED_PAGE_KEY,
  LEGACY_LAST_ACTIVE_PAGE_KEY,
  readLastUpdateCheckAt,
  readStoredLastOpenedPageId,
  readStoredSidebarWidth,
  readStoredZoomScale,
  SIDEBAR_WIDTH_KEY,
  storeLastOpenedPageId,
  ZOOM_SCALE_KEY,
} from "./localStores";

afterEach(() => window.localStorage.clear());

function stored(value: unknown) {
  window.localStorage.setItem(SETTINGS_STORAGE_KEY, typeof value === "string" ? value : JSON.stringify(value));
}

describe("loadSettings", () => {
  it("gives the defaults when nothing usable is stored", () => {
    expect(loadSettings()).toEqual(DEFAULT_SETTINGS);
    for (const damaged of ["", "not json", "null", "[1,2]", "7"]) {
      stored(damaged);
      expect(loadSettings(), damaged).toEqual(DEFAULT_SETTINGS);
    }
  });

  it("replaces only the fields that fail their test", () => {
    stored({ theme: "blue", fontSize: 22 });
    expect(loadSettings()).toEqual({ ...DEFAULT_SETTINGS, fontSize: 22 });
  });

  it.each([
    ["theme", "dark", "dark"],
    ["theme", "Dark", "system"],
    ["windowStyle", "frameless", "frameless"],
    ["windowStyle", "none", "native"],
    ["defaultPageWidth", "full", "full"],
    ["defaultPageWidth", "huge", "standard"],
    ["fontFamily", "ibm-plex-mono", "ibm-plex-mono"],
    ["fontFamily", "comic", "default"],
    ["spellcheckEnabled", false, false],
    ["spellcheckEnabled", "false", true],
    ["exportOverwriteExisting", true, true],
    ["exportOverwriteExisting", 1, false],
    ["showFolderCounts", "true", false],
    ["fontSize", "large", 20],
    ["fontSize", "small", 14],
    ["fontSize", "default", 17],
    ["fontSize", "huge", 17],
    ["fontSize", 12, 17],
    ["fontSize", 13, 13],
    ["fontSize", 24, 24],
    ["fontSize", 24.5, 17],
    ["fontSize", 15.5, 15.5],
    ["fontSize", "20", 17],
  ])("%s stored as %j reads as %j", (field, value, expected) => {
    stored({ [field]: value });
    expect(loadSettings()[field as keyof typeof DEFAULT_SETTINGS]).toBe(expected);
  });

  it("writes the whole record back without the fields it does not know", () => {
    stored({ theme: "dark", legacyThing: 1 });
    saveSettings(loadSettings());
    const written = JSON.parse(window.localStorage.getItem(SETTINGS_STORAGE_KEY)!);
    expect(Object.keys(written)).toEqual(Object.keys(DEFAULT_SETTINGS));
    expect(written.theme).toBe("dark");
    expect(written.legacyThing).toBeUndefined();
  });
});

describe("resolvePageWidth", () => {
  it.each([
    [{ layout: { width: "wide" } }, "wide"],
    [{ layout: { width: "enormous" } }, "narrow"],
    [{ layout: null }, "narrow"],
    [{}, "narrow"],
    [null, "narrow"],
  ])("%j with default narrow gives %s", (page, expected) => {
    expect(resolvePageWidth(page as never, "narrow")).toBe(expected);
  });
});

describe("local stores", () => {
  it.each([
    [null, 270],
    ["letters", 270],
    ["100", 175],
    ["999", 420],
    ["300.7", 300],
    ["300", 300],
  ])("sidebar width %j reads as %d", (value, expected) => {
    if (value !== null) window.localStorage.setItem(SIDEBAR_WIDTH_KEY, value);
    expect(readStoredSidebarWidth()).toBe(expected);
  });

  it.each([
    [null, 1],
    ["2", 1.6],
    ["0.5", 0.8],
    ["letters", 1],
    ["1.25", 1.25],
  ])("zoom %j reads as %d", (value, expected) => {
    if (value !== null) window.localStorage.setItem(ZOOM_SCALE_KEY, value);
    expect(readStoredZoomScale()).toBe(expected);
  });

  it("clamps zoom values that are not finite numbers to 1", () => {
    expect([NaN, Infinity, "1.2" as unknown as number].map(clampZoomScale)).toEqual([1, 1, 1]);
  });

  it("reads a missing or damaged update time as 0, so a check is due", () => {
    expect(readLastUpdateCheckAt()).toBe(0);
    window.localStorage.setItem("velmor.lastUpdateCheckAt", "soon");
    expect(readLastUpdateCheckAt()).toBe(0);
    window.localStorage.setItem("velmor.lastUpdateCheckAt", "1700000000000");
    expect(readLastUpdateCheckAt()).toBe(1700000000000);
  });

  it("falls back to the legacy last-page key and drops it on the next store", () => {
    window.localStorage.setItem(LAST_OPENED_PAGE_KEY, "");
    window.localStorage.setItem(LEGACY_LAST_ACTIVE_PAGE_KEY, "old-id");
    expect(readStoredLastOpenedPageId()).toBe("old-id");
    storeLastOpenedPageId("new-id");
    expect(readStoredLastOpenedPageId()).toBe("new-id");
    expect(window.localStorage.getItem(LEGACY_LAST_ACTIVE_PAGE_KEY)).toBeNull();
  });

  it("never lets a storage failure reach the caller", () => {
    const original = Object.getOwnPropertyDescriptor(window, "localStorage")!;
    Object.defineProperty(window, "localStorage", {
      configurable: true,
      get() {
        throw new Error("storage disabled");
      },
    });
    try {
      expect(loadSettings()).toEqual(DEFAULT_SETTINGS);
      expect(() => saveSettings(DEFAULT_SETTINGS)).not.toThrow();
      expect(readStoredSidebarWidth()).toBe(270);
      expect(readStoredLastOpenedPageId()).toBeNull();
      expect(() => storeLastOpenedPageId("x")).not.toThrow();
    } finally {
      Object.defineProperty(window, "localStorage", original);
    }
  });
});
