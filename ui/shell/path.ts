import { shellCall } from "./invoke";

// Text work on POSIX paths, done by the host; nothing on disk is touched.

/** The folder part; "" for a bare name. Rejects for "/". */
export function dirname(path: string): Promise<string> {
  return orReject("path.dirname", { path });
}

export function basename(path: string, ext?: string): Promise<string> {
  return orReject("path.basename", ext === undefined ? { path } : { path, ext });
}

/** The extension without its dot; rejects when there is none. */
export function extname(path: string): Promise<string> {
  return orReject("path.extname", { path });
}

export function isAbsolute(path: string): Promise<boolean> {
  return shellCall("path.is_absolute", { path });
}

export function normalize(path: string): Promise<string> {
  return shellCall("path.normalize", { path });
}

export function join(...paths: string[]): Promise<string> {
  return shellCall("path.join", { paths });
}

/** Joins and normalises; a later absolute piece starts over. */
export function resolve(...paths: string[]): Promise<string> {
  return shellCall("path.resolve", { paths });
}

export type BaseDirectory = "home" | "desktop" | "document" | "download" | "picture" | "temp" | "appData" | "appConfig";

export function baseDirectory(directory: BaseDirectory): Promise<string> {
  return shellCall("path.resolve_directory", { directory });
}

async function orReject(op: string, args: Record<string, unknown>): Promise<string> {
  const value = await shellCall<string | null>(op, args);
  if (value === null) throw `${op}: the path has no such part`;
  return value;
}
