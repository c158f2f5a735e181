import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, it } from 'node:test';
import { serviceClient } from '../lib/client.mjs';

const server = fileURLToPath(new URL('../server.mjs', import.meta.url));
// The settings under test come from the arguments only.
const env = Object.fromEntries(Object.entries(process.env).filter(([k]) => !k.startsWith('VELMO_TEST_SERVICE_')));

function start(args) {
  const child = spawn(process.execPath, [server, ...args], { stdio: ['ignore', 'pipe', 'pipe'], env });
  const line = new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve(out);
    });
    child.on('exit', (code) => reject(new Error(`exited with ${code}`)));
  });
  return { child, line };
}

describe('command line', () => {
  it('prints one JSON line when ready, serves, keeps its keys across restarts and stops on SIGTERM', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmo-cli-'));
    const infos = [];
    for (let round = 0; round < 2; round++) {
      const { child, line } = start(['--state-dir', dir, '--port', '0', '--control-port', '0']);
      const out = await line;
      const info = JSON.parse(out);
      assert.equal(out, `${JSON.stringify(info)}\n`);
      assert.deepEqual(Object.keys(info), ['origin', 'fileHosts', 'caCert', 'control', 'updaterPubkey']);
      assert.match(info.origin, /^https:\/\/127\.0\.0\.1:\d+$/);
      assert.deepEqual(info.fileHosts.map((h) => new URL(h).hostname), ['127.0.0.2', '127.0.0.3']);
      assert.equal(info.caCert, path.join(dir, 'ca.pem'));
      const client = serviceClient(info);
      for (const host of [info.origin, ...info.fileHosts]) assert.equal((await client.get(`${host}/nothing`)).status, 404);
      assert.deepEqual(await client.control('GET', '/health'), { ok: true });
      infos.push({ ...info, ca: fs.readFileSync(info.caCert, 'utf8') });
      const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
      child.kill('SIGTERM');
      assert.equal(await exited, 0);
    }
    assert.equal(infos[1].updaterPubkey, infos[0].updaterPubkey);
    assert.equal(infos[1].ca, infos[0].ca);
  });

  it('--init-only prints the defaults and exits; a missing state dir is an error', () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmo-cli-'));
    const init = spawnSync(process.execPath, [server, '--state-dir', dir, '--init-only'], { env });
    assert.equal(init.status, 0);
    const info = JSON.parse(init.stdout);
    assert.equal(info.origin, 'https://127.0.0.1:47443');
    assert.deepEqual(info.fileHosts, ['https://127.0.0.2:47443', 'https://127.0.0.3:47443']);
    assert.equal(info.control, 'http://127.0.0.1:47444');
    assert.ok(fs.existsSync(path.join(dir, 'ca.pem')));
    const missing = spawnSync(process.execPath, [server], { env });
    assert.equal(missing.status, 2);
    assert.equal(missing.stdout.length, 0);
  });
});
