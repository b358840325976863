// Image sources for printing: run-time sources are not stored, so they are found again here.
import { invoke } from "../../shell/invoke";
import { assetUrl } from "../../shell/assetUrl";

export function normalizeImageExt(ext: string): string {
  const value = ext.trim().toLowerCase();
  return value === "jpeg" ? "jpg" : value;
}

const DRIVE_PATH = /^[a-zA-Z]:[\\/]/;
const URL_SCHEME = /^[a-zA-Z][a-zA-Z0-9+.-]*:/;

export function toDisplayImageSrc(src: string): string {
  const value = src.trim();
  if (value === "") return "";
  if (DRIVE_PATH.test(value) || !URL_SCHEME.test(value)) return assetUrl(value);
  return value;
}

type Node = { type?: unknown; attrs?: unknown; content?: unknown };

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export type AssetPathLookup = (assetId: string, ext: string) => Promise<string>;

const lookupAssetPath: AssetPathLookup = (assetId, ext) =>
  invoke<string>("asset_path", { assetId, ext, preferPreview: false });

export async function resolveImageSourcesForExport<T>(doc: T, lookup: AssetPathLookup = lookupAssetPath): Promise<T> {
  const copy = JSON.parse(JSON.stringify(doc ?? null)) as T;
  const known = new Map<string, string>();

  async function sourceFor(attrs: Record<string, unknown>): Promise<string> {
    const direct = toDisplayImageSrc(typeof attrs.src === "string" ? attrs.src : "");
    if (direct) return direct;
    const assetId = typeof attrs.assetId === "string" ? attrs.assetId.trim() : "";
    const ext = normalizeImageExt(typeof attrs.ext === "string" ? attrs.ext : "");
    if (!assetId || !ext) return "";
    const key = `${assetId}.${ext}`;
    if (!known.has(key)) {
      let found = "";
      try {
        found = toDisplayImageSrc(await lookup(assetId, ext));
      } catch {
        found = "";
      }
      known.set(key, found);
    }
    return known.get(key)!;
  }

  async function walk(node: unknown): Promise<void> {
    if (!isPlainObject(node)) return;
    const n = node as Node;
    if (n.type === "imageFigure" && isPlainObject(n.attrs)) {
      const src = await sourceFor(n.attrs);
      if (src) n.attrs.src = src;
    }
    if (Array.isArray(n.content)) for (const child of n.content) await walk(child);
  }

  await walk(copy);
  return copy;
}

export function preparePdfImageFigures(html: string): string {
  if (typeof document === "undefined") return html;
  const template = document.createElement("template");
  template.innerHTML = html;
  for (const figure of Array.from(template.content.querySelectorAll('figure[data-type="imageFigure"]'))) {
    const src = figure.getAttribute("src");
    if (figure.querySelector("img") || !src) continue;
    const alt = figure.getAttribute("alt") ?? "";
    const align = (figure.getAttribute("align") ?? "left").toLowerCase() || "left";
    const rawWidth = Number(figure.getAttribute("widthPct") ?? figure.getAttribute("widthpct"));
    const width = Number.isFinite(rawWidth) && rawWidth > 0 ? Math.min(100, Math.max(10, Math.round(rawWidth))) : null;
    figure.classList.add("velmor-pdf-image-figure");
    figure.setAttribute("data-export-align", align);
    if (width !== null) (figure as HTMLElement).style.setProperty("--velmor-export-image-width", `${width}%`);
    const img = document.createElement("img");
    img.className = "velmor-pdf-image";
    img.src = src;
    img.alt = alt;
    img.loading = "eager";
    img.decoding = "async";
    figure.insertBefore(img, figure.firstChild);
  }
  return template.innerHTML;
}
