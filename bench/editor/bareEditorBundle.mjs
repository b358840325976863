// Builds bareEditor.js into one script with the interface's own copies of TipTap and StarterKit,
// in memory: the reference editor never enters the program or its interface build.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, "..", "..", "ui");

export async function bareEditorScript() {
  const { build } = await import(join(ui, "node_modules", "vite", "dist", "node", "index.js"));
  const output = await build({
    configFile: false,
    root: ui,
    logLevel: "warn",
    plugins: [
      {
        // The entry lives outside the interface's tree; its packages are the interface's.
        name: "velmor-bare-editor-packages",
        enforce: "pre",
        resolveId(id, importer) {
          if (!importer?.startsWith(here) || id.startsWith(".") || id.startsWith("/")) return null;
          return this.resolve(id, join(ui, "main.tsx"), { skipSelf: true });
        },
      },
    ],
    build: {
      write: false,
      minify: true,
      lib: { entry: join(here, "bareEditor.js"), formats: ["iife"], name: "velmorBareEditor", fileName: () => "bare.js" },
    },
  });
  return (Array.isArray(output) ? output[0] : output).output[0].code;
}
