// AppRoot is the interface's one composition root: each region's wiring stays in its own folder,
// reaches no other region's wiring or components, and only AppRoot calls it.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";

const uiRoot = join(import.meta.dirname, "../..");
const workspace = join(uiRoot, "workspace");
const compositionRoot = "workspace/root/AppRoot.tsx";

// One wiring file per region: it turns the workspace state into that region's props.
const regionBuilders = [
  { region: "sidebar", file: "workspace/sidebar/useSidebarProps.ts" },
  { region: "editorPane", file: "workspace/editorPane/useEditorPaneProps.tsx" },
  { region: "banners", file: "workspace/banners/useBannerProps.ts" },
  { region: "dialogs", file: "workspace/dialogs/useDialogProps.tsx" },
  { region: "menus", file: "workspace/menus/useMenuHandlers.ts" },
];
const regionFolders = regionBuilders.map(({ region }) => join(workspace, region));

interface ImportLine {
  target: string;
  typeOnly: boolean;
  text: string;
}

function sourceFiles(dir: string): string[] {
  const found: string[] = [];
  for (const name of readdirSync(dir)) {
    if (name === "node_modules" || name === "dist") continue;
    const path = join(dir, name);
    if (statSync(path).isDirectory()) found.push(...sourceFiles(path));
    else if (/\.tsx?$/.test(name)) found.push(path);
  }
  return found;
}

/** The relative imports of a file, resolved to paths without their extension. */
function importsOf(file: string, source = readFileSync(file, "utf8")): ImportLine[] {
  const lines: ImportLine[] = [];
  for (const match of source.matchAll(/^\s*(?:import|export)\s+([^;]*?)\s*from\s*["']([^"']+)["']|^\s*import\s*["']([^"']+)["']/gm)) {
    const specifier = match[2] ?? match[3];
    if (!specifier.startsWith(".")) continue;
    const clause = match[1] ?? "";
    const names = clause.replace(/^type\s+/, "").replace(/[{}]/g, "").split(",").map((name) => name.trim()).filter(Boolean);
    const typeOnly = clause.startsWith("type ") || (clause.startsWith("{") && names.every((name) => name.startsWith("type ")));
    lines.push({ target: resolve(dirname(file), specifier).replace(/\.tsx?$/, ""), typeOnly, text: match[0].trim() });
  }
  return lines;
}

const withoutExtension = (file: string) => join(uiRoot, file).replace(/\.tsx?$/, "");
const isInside = (path: string, folder: string) => path === folder || path.startsWith(folder + "/");

/** What a region's wiring may not import: another region's wiring, or any value of another region's folder. */
function wiringViolations(region: string, file: string, source?: string): string[] {
  const own = join(workspace, region);
  const builders = regionBuilders.filter((other) => other.region !== region).map((other) => withoutExtension(other.file));
  return importsOf(file, source)
    .filter(({ target, typeOnly }) =>
      builders.includes(target) || (!typeOnly && regionFolders.some((folder) => folder !== own && isInside(target, folder))))
    .map(({ text }) => text);
}

/** Files other than the composition root that import a region's wiring. */
function builderImporters(files: string[]): string[] {
  const builders = regionBuilders.map(({ file }) => withoutExtension(file));
  return files
    .filter((file) => relative(uiRoot, file) !== compositionRoot && !file.endsWith("compositionRoot.test.ts"))
    .filter((file) => importsOf(file).some(({ target }) => builders.includes(target)))
    .map((file) => relative(uiRoot, file));
}

// The folders every region stands on: the workspace's state and save machinery, the settings and
// the shared functions. They import no region's folder, not even for a type, so a region can be
// changed without reading them again.
const lowerFolders = ["controller", "settings", "shared"].map((folder) => join(workspace, folder));
const wiringFolders = readdirSync(workspace)
  .map((name) => join(workspace, name))
  .filter((path) => statSync(path).isDirectory() && !lowerFolders.includes(path) && !path.endsWith("/root") && !path.endsWith("/testing"));

/** The imports of a lower file that reach up into a region or the composition root. */
function upwardImports(file: string, source?: string): string[] {
  const above = [...wiringFolders, join(workspace, "root")];
  return importsOf(file, source)
    .filter(({ target }) => above.some((folder) => isInside(target, folder)))
    .map(({ text }) => text);
}

describe("the folders below the regions", () => {
  it.each(lowerFolders.map((folder) => ({ folder: relative(uiRoot, folder) })))("$folder imports no region", ({ folder }) => {
    const found = sourceFiles(join(uiRoot, folder)).flatMap((file) => upwardImports(file).map((line) => `${relative(uiRoot, file)}: ${line}`));
    expect(found).toEqual([]);
  });

  it.each([
    { line: 'import type { PageSummary } from "../sidebar/Sidebar";', banned: true },
    { line: 'import { AppRoot } from "../root/AppRoot";', banned: true },
    { line: 'import { compareText } from "../shared/collation";', banned: false },
    { line: 'import { loadSettings } from "../settings/appSettings";', banned: false },
    { line: 'import { invoke } from "../../shell/invoke";', banned: false },
  ])("a controller line $line is banned: $banned", ({ line, banned }) => {
    const file = join(workspace, "controller/workspaceState.ts");
    expect(upwardImports(file, `${line}\n`).length > 0).toBe(banned);
  });
});

describe("the composition root", () => {
  it.each(regionBuilders)("$region's wiring reaches no other region's wiring or components", ({ region, file }) => {
    expect(existsSync(join(uiRoot, file))).toBe(true);
    expect(wiringViolations(region, join(uiRoot, file))).toEqual([]);
  });

  it("is the only importer of the region wiring, and imports each", () => {
    expect(builderImporters(sourceFiles(uiRoot))).toEqual([]);
    const rootImports = importsOf(join(uiRoot, compositionRoot)).map(({ target }) => target);
    for (const { file } of regionBuilders) expect(rootImports).toContain(withoutExtension(file));
  });

  // The reading of import lines the checks above rely on.
  it.each([
    { line: 'import { Sidebar } from "../sidebar/Sidebar";', banned: true },
    { line: 'import { useSidebarProps } from "../sidebar/useSidebarProps";', banned: true },
    { line: 'import type { useSidebarProps } from "../sidebar/useSidebarProps";', banned: true },
    { line: 'import {\n  Sidebar,\n  type SidebarProps,\n} from "../sidebar/Sidebar";', banned: true },
    { line: 'import "../sidebar/sidebar.css";', banned: true },
    { line: 'export { Sidebar } from "../sidebar/Sidebar";', banned: true },
    { line: 'import type { SidebarProps } from "../sidebar/Sidebar";', banned: false },
    { line: 'import { type SidebarProps, type SidebarGutterProps } from "../sidebar/Sidebar";', banned: false },
    { line: 'import { ModalHost } from "./ModalHost";', banned: false },
    { line: 'import { invoke } from "../../shell/invoke";', banned: false },
  ])("a dialogs wiring line $line is banned: $banned", ({ line, banned }) => {
    const file = join(workspace, "dialogs/useDialogProps.tsx");
    expect(wiringViolations("dialogs", file, `${line}\n`).length > 0).toBe(banned);
  });
});
