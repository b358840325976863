// The path rules of the desktop this program runs on ("/" separated, no drive letters),
// kept pure so that the conversions can use them without a round trip to the host.

export function isAbsolute(path: string): boolean {
  return path.startsWith("/");
}

/** The folder part: "/a/b.md" → "/a", "b.md" → ".", "/b.md" → "/". */
export function dirname(path: string): string {
  const trimmed = path.replace(/\/+$/, "");
  if (trimmed === "") return path.startsWith("/") ? "/" : ".";
  const cut = trimmed.lastIndexOf("/");
  if (cut < 0) return ".";
  const parent = trimmed.slice(0, cut).replace(/\/+$/, "");
  return parent === "" ? "/" : parent;
}

/** The last name of a path: "/a/b.md" → "b.md". */
export function basename(path: string): string {
  const trimmed = path.replace(/\/+$/, "");
  return trimmed.slice(trimmed.lastIndexOf("/") + 1);
}

/** `relative` read from `base`, with "." and ".." folded away. */
export function resolvePath(base: string, relative: string): string {
  const joined = isAbsolute(relative) ? relative : `${base}/${relative}`;
  const parts: string[] = [];
  for (const part of joined.split("/")) {
    if (part === "" || part === ".") continue;
    if (part === "..") parts.pop();
    else parts.push(part);
  }
  const normalized = parts.join("/");
  return isAbsolute(joined) ? `/${normalized}` : normalized === "" ? "." : normalized;
}
