#!/usr/bin/env node
// Local stand-in of the conversion service. See README.md.
import fs from 'node:fs';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { startService } from './lib/service.mjs';

export { startService };

const usage = `usage: node server.mjs --state-dir DIR [--port N] [--origin URL] [--file-hosts URL,URL]
                      [--control-port N] [--ca-cert FILE] [--init-only]`;

async function main() {
  let args;
  try {
    args = parseArgs({
      options: {
        'state-dir': { type: 'string' }, port: { type: 'string' }, origin: { type: 'string' },
        'file-hosts': { type: 'string' }, 'control-port': { type: 'string' }, 'ca-cert': { type: 'string' },
        'init-only': { type: 'boolean' }, help: { type: 'boolean' },
      },
    }).values;
  } catch (error) {
    process.stderr.write(`${error.message}\n${usage}\n`);
    process.exit(2);
  }
  if (args.help) { process.stdout.write(`${usage}\n`); return; }
  const env = process.env;
  const stateDir = args['state-dir'] ?? env.VELMO_TEST_SERVICE_STATE_DIR;
  if (!stateDir) {
    process.stderr.write(`--state-dir is required\n${usage}\n`);
    process.exit(2);
  }
  const fileHosts = args['file-hosts'] ?? env.VELMO_TEST_SERVICE_FILE_HOSTS;
  const port = args.port ?? env.VELMO_TEST_SERVICE_PORT;
  const controlPort = args['control-port'] ?? env.VELMO_TEST_SERVICE_CONTROL_PORT;
  let service;
  try {
    service = await startService({
      stateDir,
      origin: args.origin ?? env.VELMO_TEST_SERVICE_ORIGIN,
      fileHosts: fileHosts ? fileHosts.split(',').map((h) => h.trim()) : undefined,
      port: port !== undefined ? Number(port) : undefined,
      controlPort: controlPort !== undefined ? Number(controlPort) : undefined,
      caCertPath: args['ca-cert'],
      initOnly: args['init-only'],
    });
  } catch (error) {
    process.stderr.write(`[service] cannot start: ${error.message}\n`);
    process.exit(1);
  }
  const { origin, fileHosts: hosts, caCert, control, updaterPubkey } = service;
  process.stdout.write(`${JSON.stringify({ origin, fileHosts: hosts, caCert, control, updaterPubkey })}\n`);
  if (args['init-only']) return;
  const quit = () => service.stop().then(() => process.exit(0));
  process.on('SIGTERM', quit);
  process.on('SIGINT', quit);
}

if (process.argv[1] && import.meta.url === pathToFileURL(fs.realpathSync(process.argv[1])).href) main();
