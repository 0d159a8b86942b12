import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

const inApp = (path: string) => fileURLToPath(new URL(`./app/${path}`, import.meta.url));
const nodeModule = (names: string) => new RegExp(`[\\\\/]node_modules[\\\\/](${names})[\\\\/]`);
const appModule = (path: string) => (id: string) => id === inApp(path);
const nodeModules = /[\\/]node_modules[\\/]/;
// Libraries that stay in the main module, and React, which has a chunk of its own.
const mainOrReact = nodeModule(
  "react|react-dom|scheduler|zustand|clsx|tailwind-merge|class-variance-authority|lucide-react",
);

// The entry page preloads only the two library chunks (react, vendor-ui); each view
// is a chunk of its own, and the few components that only views use get small chunks.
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
            // Radix with what it pulls in (the element-creation runtime among it).
            { name: "vendor-ui", test: (id) => nodeModules.test(id) && !mainOrReact.test(id), priority: 40 },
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
