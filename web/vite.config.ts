import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

const inApp = (path: string) => fileURLToPath(new URL(`./app/${path}`, import.meta.url));
const nodeModule = (names: string) => new RegExp(`[\\\\/]node_modules[\\\\/](${names})[\\\\/]`);
const appModule = (path: string) => (id: string) => id === inApp(path);

// The entry page preloads React's chunk and what the start view needs; each view is a
// chunk of its own, and the few components that only views use get small chunks. The
// UI primitives (dialog, toast, progress) and the list windowing go with the modules
// that use them, so none is fetched before something on screen needs it.
export default defineConfig({
  root: inApp(""),
  base: "/",
  plugins: [react(), tailwindcss()],
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  build: {
    outDir: fileURLToPath(new URL("./dist", import.meta.url)),
    emptyOutDir: true,
    reportCompressedSize: false,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        entryFileNames: "assets/[name]-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
        codeSplitting: {
          groups: [
            { name: "react", test: nodeModule("react|react-dom|scheduler"), priority: 30 },
            // The chat dialog and the analysis report, shared by two views.
            { name: "ai-chat", test: (id) => id.startsWith(inApp("src/components/ai/")), includeDependenciesRecursively: false },
            ...["src/bridge/dialog.ts", "src/components/ui/input.tsx", "src/components/ui/card.tsx", "src/components/ui/progress.tsx"].map(
              (path) => ({
                name: path.replace(/^.*\/|\.tsx?$/g, ""),
                test: appModule(path),
                includeDependenciesRecursively: false,
              }),
            ),
          ],
        },
      },
    },
  },
});
