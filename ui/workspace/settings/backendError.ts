// How the interface reads a failed command: every rejection becomes {code, message, details}.

export interface BackendError {
  code: string;
  message: string;
  details?: unknown;
}

export function normalizeBackendError(reason: unknown): BackendError {
  try {
    if (typeof reason === "object" && reason !== null) {
      const record = reason as { code?: unknown; message?: unknown; details?: unknown };
      if (typeof record.code === "string" && typeof record.message === "string") {
        return "details" in record
          ? { code: record.code, message: record.message, details: record.details }
          : { code: record.code, message: record.message };
      }
    }
    if (reason instanceof Error) return { code: "Unknown", message: reason.message };
    return { code: "Unknown", message: String(reason) };
  } catch {
    // A value whose text conversion throws (an object with a hostile toString).
    return { code: "Unknown", message: "Unknown error" };
  }
}

const UNREACHABLE_PHRASES = [
  "failed to read pages directory",
  "permission denied",
  "operation not permitted",
  "access denied",
  "no such file",
  "not a directory",
];

export function isVaultUnreachableError(error: BackendError): boolean {
  if (error.code === "InvalidVault") return true;
  if (error.code !== "IoError") return false;
  const message = error.message.toLowerCase();
  return UNREACHABLE_PHRASES.some((phrase) => message.includes(phrase));
}
