import { getRenderedAttributes } from "@tiptap/core";
import { TaskItem } from "@tiptap/extension-task-item";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";

/** The class that hides the check box's spoken label from sight (lists.css). */
export const TASK_LABEL_TEXT_CLASS = "task-item-label-text";

const checkboxLabel = (node: ProseMirrorNode) => `Task item checkbox for ${node.textContent || "empty task item"}`;

/**
 * The stock task item with the same elements, but its hidden label styled by a class: the stock
 * view gives every item's label the same inline style, which the web view parses for each item
 * and which keeps those labels from sharing their computed style, a cost per task on a long page.
 */
export const taskItem = TaskItem.extend({
  addNodeView() {
    return ({ node, HTMLAttributes, getPos, editor }) => {
      const listItem = document.createElement("li");
      const checkboxWrapper = document.createElement("label");
      const checkboxStyler = document.createElement("span");
      const checkbox = document.createElement("input");
      const content = document.createElement("div");
      checkboxStyler.className = TASK_LABEL_TEXT_CLASS;

      const updateLabel = (current: ProseMirrorNode) => {
        const label = checkboxLabel(current);
        checkbox.setAttribute("aria-label", label);
        checkboxStyler.textContent = label;
      };
      updateLabel(node);

      checkboxWrapper.contentEditable = "false";
      checkbox.type = "checkbox";
      checkbox.addEventListener("mousedown", (event) => event.preventDefault());
      checkbox.addEventListener("change", (event) => {
        // A read-only page keeps its boxes as stored.
        if (!editor.isEditable) {
          checkbox.checked = !checkbox.checked;
          return;
        }
        const { checked } = event.target as HTMLInputElement;
        if (typeof getPos !== "function") return;
        editor
          .chain()
          .focus(undefined, { scrollIntoView: false })
          .command(({ tr }) => {
            const position = getPos();
            if (typeof position !== "number") return false;
            const current = tr.doc.nodeAt(position);
            tr.setNodeMarkup(position, undefined, { ...current?.attrs, checked });
            return true;
          })
          .run();
      });

      const staticAttrs = this.options.HTMLAttributes as Record<string, string>;
      for (const [key, value] of Object.entries(staticAttrs)) listItem.setAttribute(key, value);
      listItem.dataset.checked = node.attrs.checked;
      checkbox.checked = node.attrs.checked;
      checkboxWrapper.append(checkbox, checkboxStyler);
      listItem.append(checkboxWrapper, content);
      for (const [key, value] of Object.entries(HTMLAttributes)) listItem.setAttribute(key, value);

      let renderedKeys = new Set(Object.keys(HTMLAttributes));
      return {
        dom: listItem,
        contentDOM: content,
        update: (updated: ProseMirrorNode) => {
          if (updated.type !== this.type) return false;
          listItem.dataset.checked = updated.attrs.checked;
          checkbox.checked = updated.attrs.checked;
          updateLabel(updated);
          const attributes = getRenderedAttributes(updated, editor.extensionManager.attributes) as Record<string, unknown>;
          const keys = new Set(Object.keys(attributes));
          for (const key of renderedKeys) {
            if (keys.has(key)) continue;
            if (key in staticAttrs) listItem.setAttribute(key, staticAttrs[key]);
            else listItem.removeAttribute(key);
          }
          for (const [key, value] of Object.entries(attributes)) {
            if (value === null || value === undefined) {
              if (key in staticAttrs) listItem.setAttribute(key, staticAttrs[key]);
              else listItem.removeAttribute(key);
            } else {
              listItem.setAttribute(key, String(value));
            }
          }
          renderedKeys = keys;
          return true;
        },
      };
    };
  },
});
