import { shellCall } from "./invoke";

/** Starts the program again, replacing this instance. */
export function relaunch(): Promise<void> {
  return shellCall("process.restart");
}

export function exit(code = 0): Promise<void> {
  return shellCall("process.exit", { code });
}
