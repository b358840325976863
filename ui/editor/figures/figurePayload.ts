// The small JSON text that carries a figure's presentation beside its image data, and the
// window's memory of the last figure copied (the system clipboard may drop the payload type).
import type { Node as ProseMirrorNode, Schema } from "@tiptap/pm/model";
import { normalizeAlign, normalizeWidthPct, type FigureAlign } from "../document/figureValues";

export const FIGURE_PAYLOAD_TYPE = "application/x-velmor-image-figure";
export const RECENT_COPY_MAX_AGE_MS = 300_000;

export interface FigureClipboardPayload {
  version: 1;
  alt: string;
  align: FigureAlign;
  widthPct: number;
  caption: Record<string, unknown> | null;
  cropX: number | null;
  cropY: number | null;
  cropW: number | null;
  cropH: number | null;
}

interface RecentCopy {
  assetId: string;
  payload: FigureClipboardPayload;
  at: number;
}

let recentCopy: RecentCopy | null = null;

function cropValue(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The payload of a figure node's attributes and caption, as plain data. */
export function payloadOfFigure(node: ProseMirrorNode): FigureClipboardPayload {
  const attrs = node.attrs as Record<string, unknown>;
  const first = node.firstChild;
  return {
    version: 1,
    alt: typeof attrs.alt === "string" ? attrs.alt : "",
    align: normalizeAlign(attrs.align),
    widthPct: normalizeWidthPct(attrs.widthPct),
    caption: first && first.type.name === "figcaption" ? (first.toJSON() as Record<string, unknown>) : null,
    cropX: cropValue(attrs.cropX),
    cropY: cropValue(attrs.cropY),
    cropW: cropValue(attrs.cropW),
    cropH: cropValue(attrs.cropH),
  };
}

/** Builds the payload text of a figure and remembers it as the window's most recent copy. */
export function buildFigurePayloadText(node: ProseMirrorNode, now: number = Date.now()): string | null {
  let text: string;
  try {
    text = JSON.stringify(payloadOfFigure(node));
  } catch {
    return null;
  }
  const assetId = typeof node.attrs.assetId === "string" ? node.attrs.assetId.trim() : "";
  const payload = readFigurePayload(text);
  if (assetId !== "" && payload) recentCopy = { assetId, payload, at: now };
  return text;
}

/** A payload text read back defensively: anything malformed gives no payload or default fields. */
export function readFigurePayload(text: unknown): FigureClipboardPayload | null {
  if (typeof text !== "string" || text === "") return null;
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isObject(data) || data.version !== 1) return null;
  const caption = isObject(data.caption) && data.caption.type === "figcaption" ? data.caption : null;
  return {
    version: 1,
    alt: typeof data.alt === "string" ? data.alt : "",
    align: normalizeAlign(data.align),
    widthPct: normalizeWidthPct(data.widthPct),
    caption,
    cropX: cropValue(data.cropX),
    cropY: cropValue(data.cropY),
    cropW: cropValue(data.cropW),
    cropH: cropValue(data.cropH),
  };
}

/** The cached payload of a copy of this asset made at most five minutes ago. */
export function recentCopyPayload(assetId: string, now: number = Date.now()): FigureClipboardPayload | null {
  if (!recentCopy) return null;
  if (now - recentCopy.at > RECENT_COPY_MAX_AGE_MS) {
    recentCopy = null;
    return null;
  }
  return recentCopy.assetId === assetId ? recentCopy.payload : null;
}

export function forgetRecentCopy(): void {
  recentCopy = null;
}

/** The attributes and caption a figure takes when a pasted or dropped image fills it. */
export function applyFigurePayload(
  schema: Schema,
  attrs: Record<string, unknown>,
  payload: FigureClipboardPayload | null,
): { attrs: Record<string, unknown>; caption: ProseMirrorNode } {
  const next = { ...attrs };
  if (payload) {
    next.alt = payload.alt;
    next.align = payload.align;
    next.widthPct = payload.widthPct;
  } else {
    next.alt = typeof attrs.alt === "string" ? attrs.alt : "";
    next.align = normalizeAlign(attrs.align);
    next.widthPct = normalizeWidthPct(attrs.widthPct);
  }
  next.cropX = payload?.cropX ?? null;
  next.cropY = payload?.cropY ?? null;
  next.cropW = payload?.cropW ?? null;
  next.cropH = payload?.cropH ?? null;
  let caption: ProseMirrorNode | null = null;
  if (payload?.caption) {
    try {
      const node = schema.nodeFromJSON(payload.caption);
      node.check();
      if (node.type.name === "figcaption") caption = node;
    } catch {
      caption = null;
    }
  }
  return { attrs: next, caption: caption ?? schema.nodes.figcaption.create() };
}
