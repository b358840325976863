// Keeps the root element's theme in step with the setting and, for "system", with the
// desktop's colour-scheme preference. (The page's boot script sets it before the first paint.)
import { useEffect } from "react";
import type { Theme } from "../settings/appSettings";

export function resolveTheme(theme: Theme, prefersDark: boolean): "light" | "dark" {
  return theme === "dark" || (theme === "system" && prefersDark) ? "dark" : "light";
}

export function useDocumentTheme(theme: Theme): void {
  useEffect(() => {
    const query = typeof window.matchMedia === "function" ? window.matchMedia("(prefers-color-scheme: dark)") : null;
    const apply = () => {
      const mode = resolveTheme(theme, query?.matches ?? false);
      document.documentElement.setAttribute("data-theme", mode);
      document.documentElement.style.colorScheme = mode;
    };
    apply();
    if (theme !== "system" || !query) return;
    query.addEventListener("change", apply);
    return () => query.removeEventListener("change", apply);
  }, [theme]);
}
