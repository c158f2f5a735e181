import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";
import { policyText } from "./tools/content_security_policy.mjs";

// Deployment settings come from the build (CMake passes them as environment variables) so the
// native core and the front end always see the same values.
const origin = (name: string, fallback: string) => process.env[name] ?? fallback;
const origins = {
  service: origin("VELMO_SERVICE_ORIGIN", "https://127.0.0.1:47443"),
  file1: origin("VELMO_FILE_HOST_1", "https://127.0.0.2:47443"),
  file2: origin("VELMO_FILE_HOST_2", "https://127.0.0.3:47443"),
};

// The content security policy's <meta>, for where no header is sent (the development server).
const policyMeta = {
  name: "content-security-policy-meta",
  transformIndexHtml: (html: string) =>
    html.replace("%VELMO_CONTENT_SECURITY_POLICY%", policyText(origins, { meta: true }).replaceAll('"', "&quot;")),
};

// Test builds (the Makefile's) get one more entry with the page's own modules, for end-to-end tests
// to import by name; it shares the page's module instances. A release build holds only the page.
const testBuild = process.env.VELMO_TEST_BUILD === "1";
const inWeb = (path: string) => fileURLToPath(new URL(`web/${path}`, import.meta.url));
const testEntries = {
  input: { index: inWeb("index.html"), "e2e-modules": inWeb("testing/e2eModules.ts") },
  preserveEntrySignatures: "exports-only" as const,
  output: {
    entryFileNames: (chunk: { name: string }) =>
      chunk.name === "e2e-modules" ? "assets/e2e-modules.js" : "assets/[name]-[hash].js",
  },
};

// Workers have no DOM: there the Markdown parser's entity decoder takes its form with a table.
const domFreeEntities = {
  name: "dom-free-entities",
  enforce: "pre" as const,
  resolveId: (id: string) =>
    id === "decode-named-character-reference"
      ? fileURLToPath(new URL("node_modules/decode-named-character-reference/index.js", import.meta.url))
      : undefined,
};

export default defineConfig({
  root: "web",
  base: "/",
  plugins: [react(), policyMeta],
  define: {
    __VELMO_SERVICE_ORIGIN__: JSON.stringify(origins.service),
    __VELMO_FILE_HOST_1__: JSON.stringify(origins.file1),
    __VELMO_FILE_HOST_2__: JSON.stringify(origins.file2),
  },
  server: { port: 1420, strictPort: true },
  worker: { plugins: () => [domFreeEntities] },
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    assetsDir: "assets",
    chunkSizeWarningLimit: 4096,
    rolldownOptions: testBuild ? testEntries : undefined,
  },
  test: {
    environment: "jsdom",
    globals: true,
    include: ["**/*.test.{ts,tsx}"],
    setupFiles: ["./test-setup.ts"],
  },
});
