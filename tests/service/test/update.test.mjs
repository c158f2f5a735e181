import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, beforeEach, describe, it } from 'node:test';
import { serviceClient } from '../lib/client.mjs';
import { verify } from '../lib/minisign.mjs';
import { startService } from '../server.mjs';

let service;
let client;
let stateDir;
before(async () => {
  stateDir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmo-svc-'));
  service = await startService({ stateDir, port: 0, controlPort: 0 });
  client = serviceClient(service);
});
after(() => service.stop());
beforeEach(() => client.control('POST', '/reset'));

const hasMinisign = spawnSync('minisign', ['-v']).status === 0;
const pubkeyText = () => Buffer.from(service.updaterPubkey, 'base64').toString();
const check = (target = 'linux', arch = 'x86_64', version = '1.0.0') =>
  client.api('GET', `/api/desktop/update/${target}/${arch}/${version}`, { headers: { Accept: 'application/json' } });

// Verifies with the minisign tool when it is installed, and with our own check in any case.
function verifies(bytes, signatureText) {
  const ours = verify(bytes, signatureText, pubkeyText());
  if (!hasMinisign) return ours;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmo-sig-'));
  fs.writeFileSync(path.join(dir, 'pkg'), bytes);
  fs.writeFileSync(path.join(dir, 'pkg.minisig'), signatureText);
  fs.writeFileSync(path.join(dir, 'key.pub'), pubkeyText());
  const tool = spawnSync('minisign', ['-V', '-q', '-p', path.join(dir, 'key.pub'), '-m', path.join(dir, 'pkg')]).status === 0;
  assert.equal(tool, ours, 'minisign and our check agree');
  return tool;
}

async function download(url) {
  const r = await client.get(url, { headers: { Accept: 'application/octet-stream' } });
  assert.equal(r.status, 200);
  return r.body;
}

describe('update endpoint', () => {
  it('answers 204 while no version is offered', async () => {
    const r = await check();
    assert.equal(r.status, 204);
    assert.equal(r.text, '');
  });

  it('the public key is a minisign public key file of 152 base64 characters', () => {
    assert.equal(service.updaterPubkey.length, 152);
    const lines = pubkeyText().split('\n');
    assert.match(lines[0], /^untrusted comment: minisign public key [0-9A-F]{16}$/);
    assert.equal(Buffer.from(lines[1], 'base64').subarray(0, 2).toString(), 'Ed');
    assert.equal(fs.readFileSync(path.join(stateDir, 'updater.pub'), 'utf8'), pubkeyText());
  });

  for (const algorithm of ['Ed', 'ED']) {
    it(`offers a package with an "${algorithm}" signature that verifies and holds an executable velmo-desktop`, async () => {
      await client.control('POST', '/update', { version: '1.2.0', algorithm });
      const r = await check();
      assert.equal(r.status, 200);
      const release = r.json;
      assert.equal(release.version, '1.2.0');
      assert.ok(release.notes && release.pub_date && release.url && release.signature);
      const bytes = await download(release.url);
      const signatureText = Buffer.from(release.signature, 'base64').toString();
      assert.equal(Buffer.from(signatureText.split('\n')[1], 'base64').subarray(0, 2).toString(), algorithm);
      assert.equal(verifies(bytes, signatureText), true);

      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmo-pkg-'));
      fs.writeFileSync(path.join(dir, 'pkg.tar.gz'), bytes);
      execFileSync('tar', ['-xzf', 'pkg.tar.gz'], { cwd: dir });
      const program = path.join(dir, 'velmo-desktop');
      assert.ok(fs.statSync(program).mode & 0o100, 'executable');
      assert.equal(execFileSync(program).toString().trim(), 'velmo-desktop 1.2.0');
    });
  }

  it('a package signed with another key or a damaged signature does not verify', async () => {
    for (const signWith of ['other-key', 'corrupt']) {
      await client.control('POST', '/update', { version: '1.2.0', signWith });
      const release = (await check()).json;
      const bytes = await download(release.url);
      assert.equal(verifies(bytes, Buffer.from(release.signature, 'base64').toString()), false, signWith);
    }
  });

  it('serves the per-target form and withdraws an offer', async () => {
    await client.control('POST', '/update', { version: '2.0.0', format: 'platforms' });
    const release = (await check('darwin', 'x86_64')).json;
    const entry = release.platforms['darwin-x86_64'];
    assert.equal(verifies(await download(entry.url), Buffer.from(entry.signature, 'base64').toString()), true);
    await client.control('POST', '/update', { version: null });
    assert.equal((await check()).status, 204);
    assert.equal((await client.get(entry.url)).status, 404);
  });

  it('packages the bytes of a given program file as they are', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmo-prog-'));
    const programFile = path.join(dir, 'build');
    const program = Buffer.from([0x7f, 0x45, 0x4c, 0x46, 0x00, 0xff, 0x80, 0x0a, 0xc3]);
    fs.writeFileSync(programFile, program);
    await client.control('POST', '/update', { version: '1.2.0', programFile });
    const release = (await check()).json;
    const bytes = await download(release.url);
    assert.equal(verifies(bytes, Buffer.from(release.signature, 'base64').toString()), true);
    fs.writeFileSync(path.join(dir, 'pkg.tar.gz'), bytes);
    execFileSync('tar', ['-xzf', 'pkg.tar.gz'], { cwd: dir });
    assert.deepEqual(fs.readFileSync(path.join(dir, 'velmo-desktop')), program);
    await assert.rejects(client.control('POST', '/update', { version: '1.2.0', programFile: path.join(dir, 'none') }), /400/);
  });

  it('refuses a version that is not semantic', async () => {
    await assert.rejects(client.control('POST', '/update', { version: 'v2' }), /400/);
  });
});
