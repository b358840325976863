import { describe, expect, it } from "vitest";
import { applyPlatformClass, findRoot, installContextMenuFilter, isMacPlatform, routeFromSearch } from "./boot";

describe("routeFromSearch", () => {
  it.each([
    ["?mode=editor&pageId=abc", { kind: "editor", pageId: "abc" }],
    ["?mode=editor", { kind: "workspace" }],
    ["?mode=editor&pageId=", { kind: "workspace" }],
    ["?mode=Editor&pageId=abc", { kind: "workspace" }],
    ["", { kind: "workspace" }],
  ])("%s", (search, route) => {
    expect(routeFromSearch(search)).toEqual(route);
  });
});

describe("platform class", () => {
  it.each([
    [{ platform: "MacIntel", userAgent: "" }, true],
    [{ platform: "", userAgent: "Mozilla/5.0 (Macintosh; Intel Mac OS X)" }, true],
    [{ platform: "Linux x86_64", userAgent: "Mozilla/5.0 (X11; Linux x86_64)" }, false],
    [{ platform: undefined as unknown as string, userAgent: undefined as unknown as string }, false],
  ])("%o → %s", (nav, mac) => {
    expect(isMacPlatform(nav)).toBe(mac);
    document.documentElement.classList.toggle("macos", !mac);
    applyPlatformClass(document, nav);
    expect(document.documentElement.classList.contains("macos")).toBe(mac);
  });
});

describe("context menu filter", () => {
  it("keeps the browser menu only over text fields and the editor", () => {
    document.body.innerHTML = `<input id="field"/><div class="ProseMirror"><p id="para">x</p></div><div id="row">row</div>`;
    installContextMenuFilter(document);
    const fire = (id: string) => {
      const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      document.getElementById(id)!.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(fire("field")).toBe(false);
    expect(fire("para")).toBe(false);
    expect(fire("row")).toBe(true);
  });
});

describe("findRoot", () => {
  it("throws when the root element is missing", () => {
    document.body.innerHTML = "";
    expect(() => findRoot(document)).toThrow("Root element not found");
  });
});
