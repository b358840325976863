// Turns a figure's asset reference into a file path the web view can show.
import { hasNativeBridge } from "../../shell/bridge";
import { invoke } from "../../shell/invoke";

export type FigurePathResult = { kind: "resolved"; path: string } | { kind: "pending" } | { kind: "error" };

const PREVIEW_PENDING = "PreviewPending";

/** The error code of a failed command, in whichever shape the failure came. */
export function failureCode(error: unknown): string {
  if (typeof error === "object" && error !== null) {
    const record = error as Record<string, unknown>;
    if (typeof record.code === "string") return record.code;
    const inner = record.error as Record<string, unknown> | undefined;
    if (typeof inner === "object" && inner !== null && typeof inner.code === "string") return inner.code;
    if (error instanceof Error) return codeOfText(error.message);
    return "";
  }
  return typeof error === "string" ? codeOfText(error) : "";
}

function codeOfText(text: string): string {
  if (text.includes(PREVIEW_PENDING)) return PREVIEW_PENDING;
  try {
    const parsed = JSON.parse(text) as unknown;
    return typeof parsed === "object" && parsed !== null && typeof (parsed as { code?: unknown }).code === "string"
      ? (parsed as { code: string }).code
      : "";
  } catch {
    return "";
  }
}

export async function resolveFigurePath(attrs: Record<string, unknown>, preferPreview = false): Promise<FigurePathResult> {
  const src = typeof attrs.src === "string" ? attrs.src.trim() : "";
  if (src !== "") return { kind: "resolved", path: src };
  if (!hasNativeBridge()) return { kind: "error" };
  const assetId = typeof attrs.assetId === "string" ? attrs.assetId.trim() : "";
  const ext = typeof attrs.ext === "string" ? attrs.ext.trim() : "";
  if (assetId === "" || ext === "") return { kind: "error" };
  try {
    const path = await invoke<unknown>("asset_path", { assetId, ext, preferPreview });
    return typeof path === "string" && path.trim() !== "" ? { kind: "resolved", path } : { kind: "error" };
  } catch (error) {
    return failureCode(error) === PREVIEW_PENDING ? { kind: "pending" } : { kind: "error" };
  }
}
