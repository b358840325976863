import { Extension } from "@tiptap/core";
import { BubbleMenuView, type BubbleMenuPluginProps } from "@tiptap/extension-bubble-menu";
import { Plugin, PluginKey } from "@tiptap/pm/state";

export const BUBBLE_MENU_KEY = "editorBubbleMenu";

type ShouldShow = NonNullable<BubbleMenuPluginProps["shouldShow"]>;
type Reference = NonNullable<BubbleMenuPluginProps["getReferencedVirtualElement"]>;

/**
 * The bubble's element and the rules the menu component gives it. The editor holds the bubble's
 * plugin from its creation, so the menu's arrival and departure never reconfigure the editor (a
 * plugin added later rebuilds every plugin view of the page); without a component the bubble
 * never shows.
 */
export interface BubbleMenuHost {
  element: HTMLDivElement;
  shouldShow: ShouldShow | null;
  reference: Reference | null;
  /** The plugin's view while the editor is mounted. */
  menu: BubbleMenuView | null;
}

export function createBubbleMenuHost(): BubbleMenuHost {
  const element = document.createElement("div");
  element.style.visibility = "hidden";
  element.style.position = "absolute";
  return { element, shouldShow: null, reference: null, menu: null };
}

/** Floating UI's placement of the bubble over its selection. */
const PLACEMENT: BubbleMenuPluginProps["options"] = { placement: "top", offset: 8, flip: true, shift: { padding: 12 }, inline: true };

export function bubbleMenuExtension(host: BubbleMenuHost) {
  return Extension.create({
    name: "editorBubbleMenu",
    // Last among the extensions (0 would read as the default), so its plugin comes after the
    // others, where a plugin registered later would sit.
    priority: 1,

    addProseMirrorPlugins() {
      const editor = this.editor;
      return [
        new Plugin({
          key: new PluginKey(BUBBLE_MENU_KEY),
          view: (view) => {
            const menu = new BubbleMenuView({
              editor,
              view,
              element: host.element,
              pluginKey: BUBBLE_MENU_KEY,
              updateDelay: 0,
              shouldShow: (props) => host.shouldShow?.(props) ?? false,
              getReferencedVirtualElement: () => host.reference?.() ?? null,
              options: PLACEMENT,
            });
            host.menu = menu;
            return {
              update: (updated, previous) => menu.update(updated, previous),
              destroy: () => {
                menu.destroy();
                if (host.menu === menu) host.menu = null;
              },
            };
          },
        }),
      ];
    },
  });
}

/** The component's arrival: the bubble shows at once over a selection that allows it. */
export function showBubbleIfAllowed(host: BubbleMenuHost): void {
  const { menu } = host;
  if (!menu || !menu.getShouldShow()) return;
  menu.show();
  menu.updatePosition();
}

/** The component's departure: whatever it showed goes. */
export function hideBubble(host: BubbleMenuHost): void {
  host.menu?.hide();
}
