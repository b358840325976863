import { describe, expect, it, vi } from "vitest";
import { startDelayedBusyFlag } from "./busyFlag";
import { parseCssDuration } from "./cssDuration";
import { patchSummaryById, setDocumentTitleText, sortVaultIntegrityIssues, stripTitleNode, vaultIntegritySignature } from "./documents";
import {
  formatBytes,
  formatDateTimeLong,
  formatPageCountTooltip,
  formatRelativeTime,
  formatTimestamp,
  formatTimestampsTooltip,
  formatTimestampWithTime,
  imageHealthReasonLabel,
} from "./format";
import { escapeHtml } from "./html";
import { normalizeImageExt, preparePdfImageFigures, resolveImageSourcesForExport, toDisplayImageSrc } from "./images";
import { placeMenuInViewport } from "./menuPlacement";
import {
  collapseWhitespace,
  exportFolderName,
  exportPageFileName,
  nextUntitledTitle,
  parseUntitledNumber,
  sanitizeExportFileName,
  sanitizeExportName,
  untitledTitle,
} from "./names";

// 14:07 local time on 5 March 2024.
const MARCH_5 = new Date(2024, 2, 5, 14, 7, 9, 42).toISOString();

describe("time texts", () => {
  it.each([
    [formatTimestamp, MARCH_5, "05/03/24"],
    [formatTimestampWithTime, MARCH_5, "05/03/24 14:07"],
    [formatDateTimeLong, MARCH_5, "2024-03-05 14:07"],
    [formatTimestamp, "", ""],
    [formatTimestampWithTime, "", ""],
    [formatDateTimeLong, "", "Unknown"],
    [formatTimestamp, "not a date", "not a date"],
    [formatDateTimeLong, "not a date", "not a date"],
  ])("%o(%j) gives %j", (format, input, expected) => {
    expect(format(input)).toBe(expected);
  });

  it("builds the two-line tooltip", () => {
    expect(formatTimestampsTooltip("", MARCH_5)).toBe("Created at Unknown\nLast modified at 2024-03-05 14:07");
  });

  it.each([
    [null, 0, ""],
    [59_000, 0, "just now"],
    [60_000, 0, "1 minute ago"],
    [61 * 60_000, 0, "1 hour ago"],
    [49 * 3_600_000, 0, "49 hours ago"],
    [0, 5_000, "just now"],
    [150_000, 0, "2 minutes ago"],
  ])("relative time %j ago (shifted %j) reads %j", (ago, future, expected) => {
    const now = 1_700_000_000_000;
    const date = ago === null ? null : new Date(now - ago + future);
    expect(formatRelativeTime(date, now)).toBe(expected);
  });
});

describe("counts and sizes", () => {
  it.each([
    [0, "Empty"],
    [-1, "Empty"],
    [1, "1 note inside"],
    [2, "2 notes inside"],
  ])("page count %d", (count, expected) => expect(formatPageCountTooltip(count)).toBe(expected));

  it.each([
    [0, false, "0 B"],
    [NaN, false, "0 B"],
    [1023, false, "1023 B"],
    [1536, false, "2 KB"],
    [1536, true, "1.5 KB"],
    [1_572_864, false, "1.5 MB"],
  ])("%d bytes (compact %s)", (bytes, compact, expected) => expect(formatBytes(bytes, compact)).toBe(expected));

  it.each([
    ["MissingBlob", "Missing image file"],
    ["InvalidImageExt", "Unsupported image format"],
    ["InvalidImageRef", "Invalid image reference"],
    ["InvalidImageMeta", "Damaged image details"],
    ["UnreadablePage", "Note file could not be read"],
    ["Other", "Other"],
    ["", "Unknown issue"],
  ])("image health reason %j", (kind, expected) => expect(imageHealthReasonLabel(kind)).toBe(expected));
});

describe("names", () => {
  it.each([
    [sanitizeExportName, '  <>:"/\\|?*... ', "fallback"],
    [sanitizeExportName, "My   notes.", "My notes"],
    [sanitizeExportName, "a/b", "ab"],
    [sanitizeExportFileName, "one/two", "one-two"],
    [sanitizeExportFileName, "one / two", "one-two"],
    [sanitizeExportFileName, "a::b", "a-b"],
    [sanitizeExportFileName, "..hidden..", "hidden"],
    [sanitizeExportFileName, "...", "fallback"],
  ])("%o(%j)", (sanitize, title, expected) => expect(sanitize(title, "fallback")).toBe(expected));

  it("collapses white space", () => expect(collapseWhitespace("  a \t\n b  ")).toBe("a b"));

  it("names exported files and folders", () => {
    expect(exportPageFileName("", "0123456789abcdef")).toBe("Untitled (01234567).md");
    expect(exportPageFileName("Plan", "abcdef12-3456")).toBe("Plan (abcdef12).md");
    expect(exportFolderName(new Date(2024, 0, 2, 3, 4, 5, 6))).toBe("Velmor Export 2024-01-02 03-04-05-006");
  });

  it.each([
    ["Untitled", 0],
    ["Untitled (3)", 3],
    ["Untitled (a)", null],
    ["untitled", null],
    ["Untitled(3)", null],
    ["Untitled (3) x", null],
  ])("parseUntitledNumber(%j) gives %j", (title, expected) => expect(parseUntitledNumber(title)).toBe(expected));

  it("finds the next free untitled title", () => {
    expect(untitledTitle(0)).toBe("Untitled");
    expect(untitledTitle(4)).toBe("Untitled (4)");
    expect(nextUntitledTitle(new Set(["Untitled", "Untitled (1)"]), 0)).toBe("Untitled (2)");
    expect(nextUntitledTitle(new Set(), 3)).toBe("Untitled (3)");
  });
});

describe("lists and documents", () => {
  it("patches one summary and sorts newest first", () => {
    const list = [
      { id: "a", title: "A", updatedAt: "2024-01-03T00:00:00Z" },
      { id: "b", title: "B", updatedAt: "2024-01-02T00:00:00Z" },
      { id: "c", title: "C", updatedAt: "2024-01-01T00:00:00Z" },
    ];
    const patched = patchSummaryById(list, "c", { title: "C2", updatedAt: "2024-01-04T00:00:00Z" });
    expect(patched.map((p) => p.id)).toEqual(["c", "a", "b"]);
    expect(patched[0].title).toBe("C2");
    expect(list[2].title).toBe("C");
    expect(patched[1]).toBe(list[0]);
  });

  const doc = {
    type: "doc",
    content: [
      { type: "title", attrs: { blockId: "t" }, content: [{ type: "text", text: "Old" }] },
      { type: "paragraph" },
    ],
  };

  it("sets and strips the title node", () => {
    expect(setDocumentTitleText(doc, "New").content[0]).toEqual({
      type: "title",
      attrs: { blockId: "t" },
      content: [{ type: "text", text: "New" }],
    });
    expect(setDocumentTitleText(doc, "").content[0]).toEqual({ type: "title", attrs: { blockId: "t" } });
    expect(stripTitleNode(doc).content).toEqual([{ type: "paragraph" }]);
    const noTitle = { type: "doc", content: [{ type: "paragraph" }] };
    expect(setDocumentTitleText(noTitle, "x")).toBe(noTitle);
    expect(stripTitleNode(noTitle)).toBe(noTitle);
    expect(doc.content[0].content).toEqual([{ type: "text", text: "Old" }]);
  });

  it("orders integrity issues and signs them independently of their order", () => {
    const a = { kind: "InvalidJson", path: "/v/b.json", message: "m" };
    const b = { kind: "InvalidJson", path: "/v/a.json", message: "z" };
    const c = { kind: "BadId", path: "/v/a.json", message: "z" };
    const sorted = sortVaultIntegrityIssues([a, b, c]);
    expect(sorted).toEqual([c, b, a]);
    expect(vaultIntegritySignature(sorted)).toBe(vaultIntegritySignature(sortVaultIntegrityIssues([c, a, b])));
    expect(vaultIntegritySignature(sorted)).toBe("BadId|/v/a.json|z\nInvalidJson|/v/a.json|z\nInvalidJson|/v/b.json|m");
  });
});

describe("images", () => {
  it.each([
    [" JPEG ", "jpg"],
    ["PNG", "png"],
  ])("extension %j", (ext, expected) => expect(normalizeImageExt(ext)).toBe(expected));

  it.each([
    ["", ""],
    ["  ", ""],
    ["/home/u/a b.png", "asset://localhost/%2Fhome%2Fu%2Fa%20b.png"],
    ["C:\\img\\x.png", "asset://localhost/C%3A%5Cimg%5Cx.png"],
    ["https://example.com/x.png", "https://example.com/x.png"],
    ["data:image/png;base64,AA", "data:image/png;base64,AA"],
  ])("display source of %j", (src, expected) => expect(toDisplayImageSrc(src)).toBe(expected));

  it("finds each asset's path once and leaves unresolved figures alone", async () => {
    const lookup = vi.fn(async (id: string) => {
      if (id === "gone") throw new Error("missing");
      return `/vault/.app/assets/blobs/${id}`;
    });
    const doc = {
      type: "doc",
      content: [
        { type: "imageFigure", attrs: { assetId: "x", ext: "JPEG" } },
        { type: "imageFigure", attrs: { assetId: "x", ext: "jpg" } },
        { type: "imageFigure", attrs: { assetId: "gone", ext: "png" } },
        { type: "imageFigure", attrs: { assetId: "gone", ext: "png" } },
        { type: "imageFigure", attrs: { src: "https://e.com/a.png" } },
      ],
    };
    const out = await resolveImageSourcesForExport(doc, lookup);
    expect(out.content.map((n) => (n.attrs as { src?: string }).src)).toEqual([
      "asset://localhost/%2Fvault%2F.app%2Fassets%2Fblobs%2Fx",
      "asset://localhost/%2Fvault%2F.app%2Fassets%2Fblobs%2Fx",
      undefined,
      undefined,
      "https://e.com/a.png",
    ]);
    expect(lookup).toHaveBeenCalledTimes(2);
    expect((doc.content[0].attrs as { src?: string }).src).toBeUndefined();
  });

  it("gives figures of print HTML an image", () => {
    const html = preparePdfImageFigures(
      '<figure data-type="imageFigure" src="asset://x" alt="A" align="Center" widthPct="5"></figure>' +
        '<figure data-type="imageFigure" src=""></figure>',
    );
    const host = document.createElement("div");
    host.innerHTML = html;
    const [first, second] = Array.from(host.querySelectorAll("figure"));
    expect(first.classList.contains("velmor-pdf-image-figure")).toBe(true);
    expect(first.getAttribute("data-export-align")).toBe("center");
    expect(first.style.getPropertyValue("--velmor-export-image-width")).toBe("10%");
    const img = first.firstElementChild as HTMLImageElement;
    expect([img.tagName, img.className, img.getAttribute("src"), img.alt]).toEqual(["IMG", "velmor-pdf-image", "asset://x", "A"]);
    expect(second.querySelector("img")).toBeNull();
  });
});

describe("small helpers", () => {
  it("escapes html, ampersands first", () => {
    expect(escapeHtml(`a&lt;b <i class="x">'`)).toBe("a&amp;lt;b &lt;i class=&quot;x&quot;&gt;&#39;");
  });

  it.each([
    [{ x: 790, y: 590, w: 200, h: 300 }, { x: 592, y: 290 }],
    [{ x: 100, y: 100, w: 200, h: 300 }, { x: 100, y: 100 }],
    [{ x: -20, y: 10, w: 200, h: 900 }, { x: 8, y: 8 }],
    [{ x: 100, y: 50, w: 900, h: 100 }, { x: 8, y: 50 }],
  ])("places a menu wanted at %j", ({ x, y, w, h }, expected) => {
    expect(placeMenuInViewport(x, y, w, h, { width: 800, height: 600 })).toEqual(expected);
  });

  it.each([
    ["120ms", 120],
    [" 0.3S ", 300],
    ["250", 250],
    ["", 99],
    ["fast", 99],
  ])("css duration %j", (text, expected) => expect(parseCssDuration(text, 99)).toBe(expected));

  it("raises the busy flag only for work that outlasts the delay", () => {
    vi.useFakeTimers();
    try {
      const seen: boolean[] = [];
      const quick = startDelayedBusyFlag((on) => seen.push(on));
      vi.advanceTimersByTime(300);
      quick();
      expect(seen).toEqual([false]);
      seen.length = 0;
      const slow = startDelayedBusyFlag((on) => seen.push(on));
      vi.advanceTimersByTime(400);
      expect(seen).toEqual([true]);
      vi.advanceTimersByTime(1600);
      slow();
      expect(seen).toEqual([true, false]);
    } finally {
      vi.useRealTimers();
    }
  });
});
