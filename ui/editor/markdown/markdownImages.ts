import type { Token } from "markdown-it";
import { imageAltText } from "./inlineTokens";
import { parseMarkdown } from "./markdownParser";
import { dirname, isAbsolute, resolvePath } from "./posixPath";

export interface MarkdownImage {
  src: string;
  alt: string;
}

/** Every image with a source, in document order, nested ones included, duplicates kept. */
export function collectMarkdownImages(markdown: string): MarkdownImage[] {
  const images: MarkdownImage[] = [];
  const visit = (tokens: readonly Token[]) => {
    for (const token of tokens) {
      if (token.type === "image") {
        const src = String(token.attrGet("src") ?? "");
        if (src !== "") images.push({ src, alt: imageAltText(token) });
      }
      if (token.children) visit(token.children);
    }
  };
  visit(parseMarkdown(markdown, "keep"));
  return images;
}

/** The lookup key of an image source: trimmed, without angle brackets, query or fragment. */
export function markdownImageKey(src: string): string {
  let key = src.trim();
  if (key.startsWith("<")) key = key.slice(1);
  if (key.endsWith(">")) key = key.slice(0, -1);
  const cut = key.search(/[?#]/);
  return cut < 0 ? key : key.slice(0, cut);
}

const REMOTE_PREFIXES = ["http://", "https://", "data:", "blob:"];

export interface MarkdownImagePath {
  key: string;
  absPath: string;
}

/**
 * Where the file of a local image lies: its key, and the absolute path found from it
 * relative to the Markdown file. Remote and inline sources give nothing.
 */
export function resolveMarkdownImagePath(markdownFilePath: string, src: string): MarkdownImagePath | null {
  const key = markdownImageKey(src);
  const lower = key.toLowerCase();
  if (key === "" || REMOTE_PREFIXES.some((prefix) => lower.startsWith(prefix))) return null;

  let path: string;
  if (lower.startsWith("file://")) {
    const decoded = fileUrlPath(key);
    if (!decoded) return null;
    path = decoded;
  } else {
    // The parser percent-encodes spaces and non-ASCII letters in every destination, so the
    // file of "my photo.png" is only found under its decoded name.
    path = percentDecoded(key);
  }
  return { key, absPath: isAbsolute(path) ? path : resolvePath(dirname(markdownFilePath), path) };
}

function fileUrlPath(key: string): string | null {
  try {
    const path = decodeURIComponent(new URL(key).pathname);
    return path === "" ? null : path;
  } catch {
    return null;
  }
}

function percentDecoded(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}
