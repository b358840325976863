// Pictures and the clipboard for the end-to-end image tests, shared so each file makes and offers
// images the same way.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { join } from "node:path";
import { runProgram } from "./harness.mjs";

/** A noise image made by the vips tool, of the size, saved under the name's format. */
export async function makeNoiseImage(dir, name, width, height) {
  const path = join(dir, name);
  const made = await runProgram("vips", ["gaussnoise", path, String(width), String(height)]);
  assert.equal(made.code, 0, made.stderr);
  return path;
}

/** xclip owns the clipboard with the file's bytes under the type until another owner takes it. */
export function offerWithXclip(path, type) {
  const child = spawn("xclip", ["-selection", "clipboard", "-t", type, "-i", path], { stdio: "ignore" });
  return new Promise((resolve, reject) => {
    child.on("error", reject);
    // xclip forks into the background once it owns the selection; the parent then exits.
    child.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`xclip exited with ${code}`))));
  });
}
