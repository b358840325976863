import { readFileSync } from "node:fs";
import { join } from "node:path";
import { availableParallelism } from "node:os";
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";

/** The English dictionary's files, served and built as /dictionaries/en.aff and /dictionaries/en.dic. */
const FILES: Record<string, string> = {
  "dictionaries/en.aff": "index.aff",
  "dictionaries/en.dic": "index.dic",
};

function dictionaryDir(): string {
  // The package exports only its script, so its files are found beside it in node_modules.
  return fileURLToPath(new URL("./node_modules/dictionary-en/", import.meta.url));
}

function englishDictionary(): Plugin {
  return {
    name: "velmor-english-dictionary",
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        const name = request.url?.replace(/^\//, "").split("?")[0] ?? "";
        const source = FILES[name];
        if (!source) return next();
        response.setHeader("Content-Type", "text/plain; charset=utf-8");
        response.end(readFileSync(join(dictionaryDir(), source)));
      });
    },
    generateBundle() {
      for (const [fileName, source] of Object.entries(FILES)) {
        this.emitFile({ type: "asset", fileName, source: readFileSync(join(dictionaryDir(), source)) });
      }
    },
  };
}

// The native build embeds everything under ../dist; file names keep Vite's "name-hash" form.
export default defineConfig({
  plugins: [react(), englishDictionary()],
  base: "/",
  build: {
    outDir: fileURLToPath(new URL("../dist", import.meta.url)),
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        manualChunks(id: string) {
          if (id.includes("node_modules/react") || id.includes("node_modules/scheduler")) return "react";
          if (id.includes("node_modules/@tiptap") || id.includes("node_modules/prosemirror")) return "editor-engine";
          return undefined;
        },
      },
    },
  },
  test: {
    environment: "happy-dom",
    // Editor-driven tests wait on real timers; a loaded machine must not turn them into failures.
    testTimeout: 20000,
    // One worker per core (Vitest's default leaves one for itself, which idles): on two cores
    // that halves the run.
    maxWorkers: availableParallelism(),
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**"],
  },
});
