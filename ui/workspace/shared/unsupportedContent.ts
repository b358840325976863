// Pages may hold node or mark types this build's editor does not know (written by a newer
// version, or by features still to come). Such a page is shown read-only, with what can be
// shown, and never written: saving it would drop the parts the editor cannot represent.
import { getSchema } from "@tiptap/core";
import type { Schema } from "@tiptap/pm/model";
import { createEditorExtensions } from "../../editor";

let schema: Schema | null = null;

function editorSchema(): Schema {
  return (schema ??= getSchema(createEditorExtensions()));
}

type Node = { type?: unknown; content?: unknown; marks?: unknown };

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The names of the node and mark types in the document that the editor cannot show, sorted. */
export function findUnsupportedContentTypes(content: unknown): string[] {
  const known = editorSchema();
  const unknown = new Set<string>();
  const walk = (node: unknown) => {
    if (!isObject(node)) return;
    const n = node as Node;
    if (typeof n.type === "string" && !known.nodes[n.type]) unknown.add(n.type);
    if (Array.isArray(n.marks)) {
      for (const mark of n.marks) {
        if (isObject(mark) && typeof mark.type === "string" && !known.marks[mark.type]) unknown.add(mark.type);
      }
    }
    if (Array.isArray(n.content)) n.content.forEach(walk);
  };
  if (isObject(content) && Array.isArray(content.content)) (content.content as unknown[]).forEach(walk);
  return [...unknown].sort();
}

/**
 * A copy the editor can show: each unknown node becomes a paragraph naming it, unknown marks
 * are dropped. Only for display; the stored page is left as it is.
 */
export function displayableContent(content: unknown): unknown {
  const known = editorSchema();
  const convert = (node: unknown, inline: boolean): unknown => {
    if (!isObject(node)) return node;
    const n = node as Node & Record<string, unknown>;
    if (typeof n.type === "string" && !known.nodes[n.type]) {
      const text = `[${n.type}]`;
      return inline ? { type: "text", text } : { type: "paragraph", content: [{ type: "text", text }] };
    }
    const copy: Record<string, unknown> = { ...n };
    if (Array.isArray(n.marks)) {
      copy.marks = n.marks.filter((mark) => isObject(mark) && typeof mark.type === "string" && known.marks[mark.type]);
    }
    if (Array.isArray(n.content)) {
      const type = typeof n.type === "string" ? known.nodes[n.type] : undefined;
      const childrenInline = type ? type.inlineContent : false;
      copy.content = n.content.map((child) => convert(child, childrenInline));
    }
    return copy;
  };
  return convert(content, false);
}

export function unsupportedContentMessage(types: readonly string[]): string {
  return `This note holds content this version of Velmor cannot show (${types.join(", ")}). It is open read-only so that nothing in it is lost.`;
}
