import { describe, expect, it, vi } from "vitest";
import { collectMarkdownImages, markdownImageKey, resolveMarkdownImagePath } from "./markdownImages";
import { markdownParser } from "./markdownParser";
import { markdownToDocument } from "./markdownToDocument";
import { dirname, resolvePath } from "./posixPath";

describe("collectMarkdownImages", () => {
  it("lists every image with a source in order, nested and repeated ones included", () => {
    const markdown = [
      "---",
      "cover: ![front](front.png)",
      "---",
      "![a](a.png) and [![b *x*](b.png)](https://link)",
      "",
      "- ![c](c.png)",
      "> ![a](a.png)",
      "",
      "![none]()",
      "",
      "| ![d](d.png) |",
      "|---|",
    ].join("\n");
    expect(collectMarkdownImages(markdown)).toEqual([
      { src: "a.png", alt: "a" },
      { src: "b.png", alt: "b x" },
      { src: "c.png", alt: "c" },
      { src: "a.png", alt: "a" },
      { src: "d.png", alt: "d" },
    ]);
  });
});

describe("one parse per import", () => {
  it("lets the conversion reuse the parse that listed the images, once", () => {
    const parse = vi.spyOn(markdownParser(), "parse");
    const text = "# T\n\n![a](a.png)\n";
    collectMarkdownImages(text);
    const first = markdownToDocument(text);
    const second = markdownToDocument(text);
    expect(parse).toHaveBeenCalledTimes(2);
    expect(first.doc.content.length).toBe(second.doc.content.length);
    collectMarkdownImages(text);
    markdownToDocument("other text");
    expect(parse).toHaveBeenCalledTimes(4);
    parse.mockRestore();
  });
});

describe("markdownImageKey", () => {
  const cases: Array<[string, string]> = [
    ["  pic.png  ", "pic.png"],
    ["<pic.png>", "pic.png"],
    ["pic.png?v=1#x", "pic.png"],
    ["pic.png#frag?x", "pic.png"],
    ["", ""],
  ];
  it.each(cases)("%j → %j", (src, key) => {
    expect(markdownImageKey(src)).toBe(key);
  });
});

describe("resolveMarkdownImagePath", () => {
  const file = "/home/u/notes/trip.md";
  const cases: Array<[string, string, { key: string; absPath: string } | null]> = [
    ["a relative path resolves beside the file", "img/a.png?x=1", { key: "img/a.png", absPath: "/home/u/notes/img/a.png" }],
    ["a parent folder reference", "../shared/b.png", { key: "../shared/b.png", absPath: "/home/u/shared/b.png" }],
    ["an absolute path is kept", "/data/c.png", { key: "/data/c.png", absPath: "/data/c.png" }],
    ["a file address is decoded", "file:///data/my%20d.png", { key: "file:///data/my%20d.png", absPath: "/data/my d.png" }],
    ["spaces and non-ASCII names are decoded", "my%20photo-%C3%A4.png", { key: "my%20photo-%C3%A4.png", absPath: "/home/u/notes/my photo-ä.png" }],
    ["a stray percent sign stays", "100%.png", { key: "100%.png", absPath: "/home/u/notes/100%.png" }],
    ["remote sources give nothing", "HTTPS://x.org/a.png", null],
    ["http too", "http://x.org/a.png", null],
    ["inline data gives nothing", "data:image/png;base64,AAAA", null],
    ["blob addresses give nothing", "blob:abc", null],
    ["an empty key gives nothing", "  <>  ", null],
    ["an undecodable file address gives nothing", "file:///a%zz.png", null],
  ];
  it.each(cases)("%s", (_name, src, expected) => {
    expect(resolveMarkdownImagePath(file, src)).toEqual(expected);
  });
});

describe("path helpers", () => {
  it.each([
    ["/a/b.md", "/a"],
    ["/b.md", "/"],
    ["b.md", "."],
    ["/a/b/", "/a"],
  ])("dirname(%j) = %j", (path, expected) => {
    expect(dirname(path)).toBe(expected);
  });

  it.each([
    ["/a", "b/./c", "/a/b/c"],
    ["/a", "../../x", "/x"],
    ["/a", "/abs", "/abs"],
  ])("resolvePath(%j, %j) = %j", (base, relative, expected) => {
    expect(resolvePath(base, relative)).toBe(expected);
  });
});
