import { cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, test } from "vitest";
import { FloatingMenu } from "./RowContextMenu";
import { newNoteShortcutLabel } from "./shortcutLabels";

afterEach(cleanup);

describe("floating menu", () => {
  test("is placed by left and top, leaving transform to its opening animation", async () => {
    const view = render(
      <FloatingMenu x={120} y={80} place={() => ({ x: 120, y: 80 })}>
        <span>item</span>
      </FloatingMenu>,
    );
    const menu = view.container.ownerDocument.querySelector<HTMLElement>(".context-menu")!;
    await waitFor(() => expect(menu.style.visibility).not.toBe("hidden"));
    expect(menu.style.left).toBe("120px");
    expect(menu.style.top).toBe("80px");
    expect(menu.style.transform).toBe("");
  });
});

test.each([
  ["Mac", { platform: "MacIntel", userAgent: "Mozilla/5.0 (Macintosh)" }, "⌘N"],
  ["Linux", { platform: "Linux x86_64", userAgent: "Mozilla/5.0 (X11; Linux x86_64)" }, "Ctrl+N"],
])("the new-note shortcut reads as %s writes it", (_name, nav, label) => {
  expect(newNoteShortcutLabel(nav)).toBe(label);
});
