import { describe, expect, it } from "vitest";
import { isVaultUnreachableError, normalizeBackendError } from "./backendError";

describe("normalizeBackendError", () => {
  it.each([
    ["a plain text", "Failed to resolve app data directory: x", { code: "Unknown", message: "Failed to resolve app data directory: x" }],
    ["a script error", new Error("boom"), { code: "Unknown", message: "boom" }],
    ["an error record", { code: "NotFound", message: "Note not found", details: null }, { code: "NotFound", message: "Note not found", details: null }],
    ["a record with a numeric code", { code: 4, message: "x" }, { code: "Unknown", message: "[object Object]" }],
    ["null", null, { code: "Unknown", message: "null" }],
    ["undefined", undefined, { code: "Unknown", message: "undefined" }],
  ])("reads %s", (_name, reason, expected) => {
    expect(normalizeBackendError(reason)).toEqual(expected);
  });

  it("keeps the details object as it came", () => {
    const details = { currentEtag: "abc" };
    expect(normalizeBackendError({ code: "Conflict", message: "m", details }).details).toBe(details);
  });

  it("never throws", () => {
    const hostile = { toString: () => { throw new Error("no"); } };
    expect(normalizeBackendError(hostile)).toEqual({ code: "Unknown", message: "Unknown error" });
  });
});

describe("isVaultUnreachableError", () => {
  it.each([
    ["IoError", "Failed to read pages directory: No such file or directory (os error 2)", true],
    ["IoError", "Failed to write page: PERMISSION DENIED", true],
    ["IoError", "Failed to read page: Not a directory", true],
    ["IoError", "Failed to read page: disk quota exceeded", false],
    ["InvalidVault", "anything", true],
    ["invalidvault", "anything", false],
    ["NotFound", "No such file", false],
    ["ioerror", "permission denied", false],
  ])("%s %j gives %s", (code, message, expected) => {
    expect(isVaultUnreachableError({ code, message })).toBe(expected);
  });
});
