import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// Deployment settings come from the build (CMake passes them as environment variables) so the
// native core and the front end always see the same values.
const setting = (name: string, fallback: string) => JSON.stringify(process.env[name] ?? fallback);

export default defineConfig({
  root: "web",
  base: "/",
  plugins: [react()],
  define: {
    __VELMO_SERVICE_ORIGIN__: setting("VELMO_SERVICE_ORIGIN", "https://127.0.0.1:47443"),
    __VELMO_FILE_HOST_1__: setting("VELMO_FILE_HOST_1", "https://127.0.0.2:47443"),
    __VELMO_FILE_HOST_2__: setting("VELMO_FILE_HOST_2", "https://127.0.0.3:47443"),
  },
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    assetsDir: "assets",
    chunkSizeWarningLimit: 4096,
  },
  test: {
    environment: "jsdom",
    globals: true,
    include: ["**/*.test.{ts,tsx}"],
    setupFiles: ["./test-setup.ts"],
  },
});
