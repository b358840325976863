// Pictures and the clipboard for the end-to-end image tests, shared so each file makes and offers
// images the same way.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { runProgram, waitFor } from "./harness.mjs";

/** A noise image made by the vips tool, of the size, saved under the name's format. */
export async function makeNoiseImage(dir, name, width, height) {
  const path = join(dir, name);
  const made = await runProgram("vips", ["gaussnoise", path, String(width), String(height)]);
  assert.equal(made.code, 0, made.stderr);
  return path;
}

/**
 * A large picture (a preview is made for it) whose file stays under the 1 MiB xclip sends in one
 * piece: coarse noise, each sample an 8×8 block. xclip serves only one piecewise (INCR) transfer
 * at a time, and a paste in the program asks twice at once (the web view for its clipboard data,
 * the program for the image): the second request cuts the first short, and a truncated PNG is
 * then stored.
 */
export async function makeLargeImage(dir, name, width, height) {
  const small = await makeNoiseImage(dir, `small-${name}`, Math.ceil(width / 8), Math.ceil(height / 8));
  const path = join(dir, name);
  const made = await runProgram("vips", ["resize", small, path, "8", "--kernel", "nearest"]);
  assert.equal(made.code, 0, made.stderr);
  return path;
}

// The xclip owners this process started. xclip runs in the foreground ("-quiet") so each can be
// ended: a left-over owner whose large transfer was cut short may never answer again, and a
// paste asking it would wait on it.
const owners = new Set();
process.on("exit", () => {
  for (const child of owners) child.kill("SIGKILL");
});

/** Ends every xclip owner this process started, waiting (bounded) for each to exit. */
export async function stopXclipOwners() {
  await Promise.all(
    [...owners].map(
      (child) =>
        new Promise((resolve) => {
          const timer = setTimeout(resolve, 5000);
          child.once("exit", () => (clearTimeout(timer), resolve()));
          if (child.exitCode !== null || child.signalCode !== null) return (clearTimeout(timer), resolve());
          child.kill("SIGKILL");
        }),
    ),
  );
  owners.clear();
}

/**
 * A fresh xclip owns the clipboard with the file's bytes under the type until another owner
 * takes it or it is stopped; answers once the clipboard lists the type.
 */
export async function offerWithXclip(path, type) {
  await stopXclipOwners();
  const child = spawn("xclip", ["-quiet", "-selection", "clipboard", "-t", type, "-i", path], { stdio: "ignore" });
  // Its own exit (another owner took the clipboard) must not keep the test process alive.
  child.unref();
  owners.add(child);
  child.on("exit", () => owners.delete(child));
  const failed = new Promise((_, reject) => {
    child.on("error", reject);
    child.on("exit", (code, signal) => reject(new Error(`xclip ended (${code ?? signal}) before owning the clipboard`)));
  });
  failed.catch(() => {});
  const owning = waitFor(async () => {
    const listed = await runProgram("xclip", ["-selection", "clipboard", "-t", "TARGETS", "-o"], { timeout: 5000 }).catch(() => null);
    return listed?.code === 0 && listed.stdout.split("\n").includes(type);
  }, `xclip owning the clipboard with ${type}`);
  await Promise.race([owning, failed]);
}

let slowOwnerBinary = null;

/**
 * Like `offerWithXclip`, from an owner that answers each request only after `delayMs`, as a busy
 * program does (fixtures/slow_clipboard_owner.c, built on first use): a paste then takes that long.
 */
export async function offerSlowly(path, type, delayMs) {
  await stopXclipOwners();
  if (!slowOwnerBinary) {
    const binary = join(mkdtempSync(join(tmpdir(), "velmor-slow-owner-")), "slow_clipboard_owner");
    const flags = (await runProgram("pkg-config", ["--cflags", "--libs", "gtk+-3.0"])).stdout.trim().split(/\s+/);
    const built = await runProgram("cc", [join(import.meta.dirname, "fixtures", "slow_clipboard_owner.c"), "-o", binary, ...flags], { timeout: 120000 });
    assert.equal(built.code, 0, built.stderr);
    slowOwnerBinary = binary;
  }
  const child = spawn(slowOwnerBinary, [path, type, String(delayMs)], { stdio: ["ignore", "pipe", "ignore"] });
  child.unref();
  owners.add(child);
  child.on("exit", () => owners.delete(child));
  await new Promise((resolve, reject) => {
    child.stdout.once("data", () => (child.stdout.destroy(), resolve()));
    child.once("exit", (code) => reject(new Error(`the slow clipboard owner ended (${code}) before owning the clipboard`)));
  });
}
