// The stand-in conversion service for end-to-end tests: started once per test file with the state
// folder that test builds trust, reset between tests. Its ports are fixed by the build (the program
// knows the origin and the file hosts at build time), so test files that use it run one at a time.
import { before, beforeEach } from "node:test";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { repoRoot, sleep, startProcess } from "./harness.mjs";
import { serviceClient } from "../../service/lib/client.mjs";

/** The folder with the test authority and update key that `make native` builds into the program. */
export const serviceStateDir = process.env.VELMO_TEST_SERVICE_STATE_DIR ?? join(repoRoot, "build", "test-pki");

const serverScript = join(repoRoot, "tests", "service", "server.mjs");

/**
 * Starts the stand-in (stopped by `stopAll`). Start it before the program: the program trusts the
 * server certificate the service writes at start. Waits up to `busyTimeout` ms for its ports when
 * another run still holds them.
 * → {origin, fileHosts, caCert, controlUrl, updaterPubkey, client, control(method, path, body),
 *    reset(), requests(query), events(query), process}
 */
export async function startService({ stateDir = serviceStateDir, busyTimeout = 30000 } = {}) {
  if (!existsSync(join(stateDir, "ca.pem"))) throw new Error(`${stateDir}/ca.pem is missing: run \`make native\` first`);
  const end = Date.now() + busyTimeout;
  for (;;) {
    const service = startProcess(process.execPath, [serverScript, "--state-dir", stateDir], { env: process.env });
    try {
      const line = await service.waitForLine(/^\{/, 20000, { stream: "stdout" });
      const info = JSON.parse(line);
      const client = serviceClient(info);
      const control = (method, path, body) => client.control(method, path, body);
      const query = (params) => new URLSearchParams(Object.entries(params).map(([k, v]) => [k, String(v)])).toString();
      return {
        origin: info.origin,
        fileHosts: info.fileHosts,
        caCert: info.caCert,
        controlUrl: info.control,
        updaterPubkey: info.updaterPubkey,
        client,
        control,
        reset: () => control("POST", "/reset"),
        /** What the service received: GET /requests with these query parameters. */
        requests: async (params = {}) => (await control("GET", `/requests?${query(params)}`)).requests,
        /** Usage events posted to /v11/log: GET /events with these query parameters. */
        events: async (params = {}) => (await control("GET", `/events?${query(params)}`)).events,
        process: service,
      };
    } catch (error) {
      service.kill();
      const busy = service.stderrLines.some((l) => l.includes("EADDRINUSE"));
      if (!busy || Date.now() > end) throw new Error(`the stand-in service did not start: ${error.message}`);
      await sleep(500);
    }
  }
}

/**
 * For a test file: starts the stand-in in a `before` hook and resets it before every test. Call it
 * before the hooks that start the program. The returned object is filled in by the hook.
 */
export function useService(options) {
  const service = {};
  before(async () => {
    Object.assign(service, await startService(options));
  });
  beforeEach(async () => {
    await service.reset();
  });
  return service;
}
