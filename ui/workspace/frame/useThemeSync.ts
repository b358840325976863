import { useEffect, useState } from "react";
import { isMacPlatform } from "../../boot";
import { hasNativeBridge } from "../../shell/bridge";
import { setWebviewBackgroundColor, setWindowBackgroundColor } from "../../shell/window";
import type { Theme } from "../settings/appSettings";

export type ResolvedTheme = "light" | "dark";
export interface TitlebarColor {
  light: string;
  dark: string;
}

const DARK_QUERY = "(prefers-color-scheme: dark)";
const MODAL_BACKGROUND: TitlebarColor = { light: "#ece9e5", dark: "#171614" };
const FRAME_BACKGROUND: TitlebarColor = { light: "#f2f4f5", dark: "#1c1b19" };

/** The native background behind the page for a resolved theme. */
export function nativeBackgroundColor(
  theme: ResolvedTheme,
  isAnyModalOpen: boolean,
  titlebarColor?: TitlebarColor,
): string {
  const table = titlebarColor ?? (isAnyModalOpen ? MODAL_BACKGROUND : FRAME_BACKGROUND);
  return table[theme];
}

function systemTheme(): ResolvedTheme {
  try {
    return window.matchMedia(DARK_QUERY).matches ? "dark" : "light";
  } catch {
    return "light";
  }
}

function applyTheme(theme: ResolvedTheme, isAnyModalOpen: boolean, titlebarColor?: TitlebarColor): void {
  const root = document.documentElement;
  root.setAttribute("data-theme", theme);
  root.style.colorScheme = theme;
  if (!hasNativeBridge()) return;
  // The window first, then its web view: the web view's colour shows through while a page
  // repaints, the window's around it.
  const color = nativeBackgroundColor(theme, isAnyModalOpen, titlebarColor);
  void setWindowBackgroundColor(color)
    .catch(() => undefined)
    .then(() => setWebviewBackgroundColor(color))
    .catch(() => undefined);
}

let macOnce: boolean | undefined;
function detectMac(): boolean {
  if (macOnce === undefined) {
    macOnce = typeof navigator !== "undefined" && isMacPlatform(navigator);
    if (macOnce) document.documentElement.classList.add("macos");
  }
  return macOnce;
}

/**
 * Applies the light or dark theme to the document and, inside the desktop host, keeps the
 * window's and the web view's background in step with it. "system" follows the system's
 * preference while it lasts.
 */
export function useThemeSync(
  theme: Theme,
  isAnyModalOpenForTheme = false,
  titlebarColor?: TitlebarColor,
): { isMac: boolean; pageWidthTransitionReady: boolean } {
  const [isMac] = useState(detectMac);
  const [pageWidthTransitionReady, setReady] = useState(false);
  const light = titlebarColor?.light;
  const dark = titlebarColor?.dark;

  useEffect(() => {
    const colors = light !== undefined && dark !== undefined ? { light, dark } : undefined;
    if (theme === "light" || theme === "dark") {
      applyTheme(theme, isAnyModalOpenForTheme, colors);
      return;
    }
    applyTheme(systemTheme(), isAnyModalOpenForTheme, colors);
    let query: MediaQueryList | undefined;
    try {
      query = window.matchMedia(DARK_QUERY);
    } catch {
      return;
    }
    const onChange = () => applyTheme(query!.matches ? "dark" : "light", isAnyModalOpenForTheme, colors);
    query.addEventListener("change", onChange);
    return () => query!.removeEventListener("change", onChange);
  }, [theme, isMac, isAnyModalOpenForTheme, light, dark]);

  useEffect(() => {
    const frame = requestAnimationFrame(() => setReady(true));
    return () => cancelAnimationFrame(frame);
  }, []);

  return { isMac, pageWidthTransitionReady };
}
