import { describe, expect, it, vi } from "vitest";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { buildPdfTaskListCss, buildPrintCss, printFontFamily, printSizes } from "./printStyle";
import { buildPrintTree, printContainerHtml, printTitle } from "./printTree";

const text = (value: string, marks?: unknown[]) => ({ type: "text", text: value, ...(marks ? { marks } : {}) });
const para = (value: string) => ({ type: "paragraph", content: [text(value)] });
const titled = (title: string, ...blocks: unknown[]) => ({
  type: "doc",
  content: [{ type: "title", content: title ? [text(title)] : [] }, ...blocks],
});
const figure = (attrs: Record<string, unknown>, caption = "") => ({
  type: "imageFigure",
  attrs,
  content: [{ type: "figcaption", content: caption ? [text(caption)] : [] }],
});
const cell = (type: string, value: string) => ({ type, content: [para(value)] });
const task = (checked: boolean, value: string) => ({ type: "taskItem", attrs: { checked }, content: [para(value)] });

const noAssets = async () => {
  throw new Error("no asset");
};

async function render(blocks: unknown[], lookup: (id: string, ext: string) => Promise<string> = noAssets) {
  const tree = await buildPrintTree({ title: "Stored", content: titled("Page", ...blocks) }, lookup);
  const host = document.createElement("div");
  host.innerHTML = tree.bodyHtml;
  return host;
}

describe("print tree: blocks", () => {
  it.each<[string, unknown[], string, string]>([
    ["heading 1", [{ type: "heading", attrs: { level: 1 }, content: [text("One")] }], "h1", "One"],
    ["heading 2", [{ type: "heading", attrs: { level: 2 }, content: [text("Two")] }], "h2", "Two"],
    ["heading 3", [{ type: "heading", attrs: { level: 3 }, content: [text("Three")] }], "h3", "Three"],
    ["bullet list", [{ type: "bulletList", content: [{ type: "listItem", content: [para("dot")] }] }], "ul > li > p", "dot"],
    [
      "ordered list from 3",
      [{ type: "orderedList", attrs: { start: 3 }, content: [{ type: "listItem", content: [para("third")] }] }],
      'ol[start="3"] > li',
      "third",
    ],
    [
      "ticked task",
      [{ type: "taskList", content: [task(true, "done"), task(false, "open")] }],
      'ul[data-type="taskList"] > li[data-type="taskItem"][data-checked="true"] > div',
      "done",
    ],
    [
      "open task with its box",
      [{ type: "taskList", content: [task(false, "open")] }],
      'li[data-checked="false"] > label > input[type="checkbox"]',
      "",
    ],
    [
      "table",
      [{ type: "table", content: [{ type: "tableRow", content: [cell("tableHeader", "Head"), cell("tableCell", "Body")] }] }],
      "table td",
      "Body",
    ],
    ["quotation", [{ type: "blockquote", content: [para("said")] }], "blockquote > p", "said"],
    ["highlight with its colour", [{ type: "paragraph", content: [text("hi", [{ type: "highlight", attrs: { color: "#ff0" } }])] }], 'mark[data-color="#ff0"]', "hi"],
    ["link", [{ type: "paragraph", content: [text("site", [{ type: "link", attrs: { href: "https://e.com" } }])] }], 'a[href="https://e.com"]', "site"],
    ["indented paragraph", [{ type: "paragraph", attrs: { indent: 2 }, content: [text("in")] }], 'p[data-indent="2"]', "in"],
  ])("%s", async (_name, blocks, selector, expected) => {
    const host = await render(blocks);
    const found = host.querySelector(selector);
    expect(found, selector).not.toBeNull();
    expect(found!.textContent).toBe(expected);
  });

  it("leaves the title node out of the body", async () => {
    const host = await render([para("body")]);
    expect(host.querySelector('[data-type="title"]')).toBeNull();
    expect(host.textContent).toBe("body");
  });

  it("refuses content the editor does not know rather than dropping it unseen", async () => {
    await expect(render([{ type: "codeBlock", content: [text("x = 1")] }])).rejects.toThrow(/codeBlock/);
  });
});

describe("print tree: figures", () => {
  const stored = { assetId: "abc", ext: "JPEG" };
  const lookup = vi.fn(async (id: string, ext: string) => `/vault/.app/assets/blobs/${id}.${ext}`);

  it.each<[string, Record<string, unknown>, { src: string | null; align?: string; width?: string }]>([
    // A figure without a stored width is as wide as the column: the editor's node writes its 100.
    ["stored image at full size", { ...stored }, { src: "asset://localhost/%2Fvault%2F.app%2Fassets%2Fblobs%2Fabc.jpg", align: "left", width: "100%" }],
    ["centred at 40 percent", { ...stored, align: "center", widthPct: 40 }, { src: "asset://localhost/%2Fvault%2F.app%2Fassets%2Fblobs%2Fabc.jpg", align: "center", width: "40%" }],
    ["full width", { ...stored, align: "full", widthPct: 100 }, { src: "asset://localhost/%2Fvault%2F.app%2Fassets%2Fblobs%2Fabc.jpg", align: "full", width: "100%" }],
    [
      "cropped: the whole image",
      { ...stored, cropX: 10, cropY: 10, cropW: 50, cropH: 50 },
      { src: "asset://localhost/%2Fvault%2F.app%2Fassets%2Fblobs%2Fabc.jpg", align: "left" },
    ],
    ["a local path as its source", { src: "/home/u/pic.png" }, { src: "asset://localhost/%2Fhome%2Fu%2Fpic.png" }],
    ["a web address kept", { src: "https://e.com/a.png" }, { src: "https://e.com/a.png" }],
    ["an image not in the store", { assetId: "gone", ext: "png" }, { src: null }],
  ])("%s", async (_name, attrs, expected) => {
    const missing = vi.fn(async (id: string, ext: string) => {
      if (id === "gone") throw new Error("NotFound");
      return lookup(id, ext);
    });
    const host = await render([figure({ alt: "A cat", ...attrs }, "Caption text")], missing);
    const fig = host.querySelector('figure[data-type="imageFigure"]') as HTMLElement;
    const img = fig.querySelector("img");
    expect(fig.querySelector("figcaption")!.textContent).toBe("Caption text");
    if (expected.src === null) {
      expect(img).toBeNull();
      return;
    }
    expect(fig.firstElementChild).toBe(img);
    expect(img!.getAttribute("src")).toBe(expected.src);
    expect(img!.alt).toBe("A cat");
    expect(img!.getAttribute("style")).toBeNull();
    if (expected.align) expect(fig.getAttribute("data-export-align")).toBe(expected.align);
    if (expected.width !== undefined) expect(fig.style.getPropertyValue("--velmor-export-image-width")).toBe(expected.width);
  });

  it("asks for each stored image once, at full size", async () => {
    const calls: Array<[string, string]> = [];
    await render([figure(stored), figure({ assetId: "abc", ext: "jpg" })], async (id, ext) => {
      calls.push([id, ext]);
      return `/x/${id}.${ext}`;
    });
    expect(calls).toEqual([["abc", "jpg"]]);
  });
});

describe("print tree: title", () => {
  it.each<[string, string, string | undefined, string, string]>([
    ["the document's title", "Trip notes", "stored", "Trip notes", "Trip notes"],
    ["the stored title when the document has none", "", "Stored one", "Stored one", "Stored one"],
    ["Untitled when neither has one", "", "", "Untitled", "Untitled"],
    ["file-name form", "  Q3: plan / draft?  ", undefined, "Q3: plan / draft?", "Q3-plan-draft-"],
    ["dots at either end dropped from the file name", "..hidden..", undefined, "..hidden..", "hidden"],
  ])("%s", async (_name, docTitle, storedTitle, title, fileName) => {
    const tree = await buildPrintTree({ title: storedTitle, content: titled(docTitle, para("x")) }, noAssets);
    expect([tree.title, tree.fileName]).toEqual([title, fileName]);
    expect(printTitle(titled(docTitle), storedTitle)).toBe(title);
  });

  it("escapes the title in the printed page", () => {
    const html = printContainerHtml({ title: `<b>"A" & 'B'</b>`, bodyHtml: "<p>x</p>" });
    expect(html).toContain("&lt;b&gt;&quot;A&quot; &amp; &#39;B&#39;&lt;/b&gt;");
    const host = document.createElement("div");
    host.innerHTML = html;
    expect(host.querySelector("main.velmor-pdf-document > h1.velmor-pdf-title + article.velmor-pdf-content")).not.toBeNull();
  });
});

describe("print style", () => {
  it.each([
    ["lora", "'Lora', Georgia, serif"],
    ["ibm-plex-mono", "'IBM Plex Mono', ui-monospace, monospace"],
    ["default", "-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, Helvetica, Arial, sans-serif"],
    ["toString", "-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, Helvetica, Arial, sans-serif"],
  ])("font %s", (family, css) => expect(printFontFamily(family)).toBe(css));

  it.each([
    [undefined, 17, 16],
    [0, 17, 16],
    [10, 13, 14],
    [30, 24, 23],
    [20, 20, 19],
  ])("size %s gives %i px and a %i px box", (size, base, checkbox) => expect(printSizes(size)).toEqual({ base, checkbox }));

  it("prints on white in dark text whatever the theme", () => {
    const css = buildPrintCss({ fontSize: 17 });
    expect(css).toMatch(/@media print[\s\S]*html, body \{ background: #ffffff !important; color: #2d2d2d !important;/);
    expect(css).toContain("font-size: 42.5px");
  });

  it("keeps a figure on one page and highlights in the page's own colour", () => {
    const css = buildPrintCss({});
    expect(css).toMatch(/figure\.velmor-pdf-image-figure \{[^}]*break-inside: avoid/);
    expect(css).toMatch(/\.velmor-pdf-image \{[^}]*max-height: 225mm; object-fit: contain/);
    const editorCss = readFileSync(join(import.meta.dirname, "../../editor/editor.css"), "utf8");
    const shown = /\.tiptap-content mark \{\s*background-color: ([^;]+);/.exec(editorCss)?.[1];
    expect(shown).toBeTruthy();
    expect(css).toContain(`mark { background: ${shown}; color: inherit; }`);
  });

  it("draws the checkbox no smaller than 12 px", () => {
    expect(buildPdfTaskListCss(14, "b", "t", "m", "s")).toContain("width: 12px; height: 12px;");
    expect(buildPdfTaskListCss(20, "b", "t", "m", "s")).toContain("width: 18px; height: 18px;");
  });
});
