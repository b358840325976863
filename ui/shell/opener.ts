// Addresses and files handed to the desktop: the default handler, or the file manager.
import { shellCall } from "./invoke";

/** Opens an http, https, mailto or tel address with the desktop's default handler. */
export function openUrl(url: string): Promise<void> {
  return shellCall("opener.open_url", { url });
}

/** Shows an item, selected, in its folder in the file manager. */
export function revealItemInDir(path: string): Promise<void> {
  return shellCall("opener.reveal_item", { path });
}
