// The interface's side of the host's updater commands: check, download and install with
// progress events, release.
import { listen } from "./events";
import { invoke } from "./invoke";

/** What the host reports while it downloads and installs an update. */
export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data: Record<string, never> };

/** A newer release the host found; the host keeps it until it is installed or released. */
export interface Update {
  version: string;
  /** Downloads, verifies and installs it; rejects on any failure, the program left as it was. */
  downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void>;
  /** Lets the host forget it. */
  close(): Promise<void>;
}

interface CheckAnswer {
  handle: number;
  version: string;
}

interface ProgressPayload {
  event: "Started" | "Progress" | "Finished";
  contentLength?: number;
  chunkLength?: number;
}

function toDownloadEvent(payload: ProgressPayload): DownloadEvent | null {
  if (payload.event === "Started")
    return { event: "Started", data: typeof payload.contentLength === "number" ? { contentLength: payload.contentLength } : {} };
  if (payload.event === "Progress" && typeof payload.chunkLength === "number")
    return { event: "Progress", data: { chunkLength: payload.chunkLength } };
  if (payload.event === "Finished") return { event: "Finished", data: {} };
  return null;
}

/** Asks the release feed for a newer version: the update, or null when this one is the newest. */
export async function check(): Promise<Update | null> {
  const found = await invoke<CheckAnswer | null>("check_for_update");
  if (!found) return null;
  const { handle, version } = found;
  return {
    version,
    async downloadAndInstall(onEvent) {
      const release = await listen<ProgressPayload>("updater-progress", ({ payload }) => {
        const event = payload && typeof payload === "object" ? toDownloadEvent(payload) : null;
        if (event) onEvent?.(event);
      });
      try {
        await invoke("download_and_install_update", { handle });
      } finally {
        release();
      }
    },
    async close() {
      await invoke("release_update", { handle });
    },
  };
}
