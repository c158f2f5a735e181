import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, beforeEach, describe, it } from 'node:test';
import { serviceClient } from '../lib/client.mjs';
import { startService } from '../server.mjs';

let service;
let client;
let token;
before(async () => {
  service = await startService({ stateDir: fs.mkdtempSync(path.join(os.tmpdir(), 'velmo-svc-')), port: 0, controlPort: 0 });
  client = serviceClient(service);
});
after(() => service.stop());
beforeEach(async () => {
  await client.control('POST', '/reset');
  ({ access_token: token } = await client.signIn());
});

const answer = '# 周报：进展\n\n本周完成 **登录**。\n\n| 模块 | 进度 |\n|---|---|\n| 登录 | 100% |\n\n```js\nx()\n```';
const zip = Buffer.from('PK\x03\x04', 'latin1');
const formats = [
  { format: 'word', ext: 'docx', magic: zip, inside: 'word/document.xml' },
  { format: 'pdf', ext: 'pdf', magic: Buffer.from('%PDF-') },
  { format: 'excel', ext: 'xlsx', magic: zip, inside: 'xl/workbook.xml' },
  { format: 'image', ext: 'png', magic: Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]) },
  { format: 'md', ext: 'md', magic: Buffer.from('# 周报') },
];

describe('conversion', () => {
  for (const { format, ext, magic, inside } of formats) {
    it(`convert-to-${format} stores a real .${ext} on a file host`, async () => {
      const r = await client.api('POST', `/v11/convert-to-${format}`, { body: { answer, channel: 'desktop' }, token });
      assert.equal(r.json.success, true, r.text);
      const url = new URL(r.json.data.url);
      assert.ok(service.fileHosts.includes(url.origin), url.origin);
      assert.equal(decodeURIComponent(url.pathname.split('/').pop()), `周报：进展.${ext}`);
      const file = await client.get(r.json.data.url);
      assert.equal(file.status, 200);
      assert.deepEqual(file.body.subarray(0, magic.length), magic);
      if (inside) assert.ok(file.body.includes(Buffer.from(inside)), `${inside} in the archive`);
      if (format === 'md') assert.equal(file.text, answer);
      const records = await client.api('GET', '/v11/my-convert-record?page=1&page_size=20', { token });
      const [newest] = records.json.data.list;
      assert.equal(newest.remote_file_name, r.json.data.url);
      assert.equal(newest.channel, 'desktop');
    });
  }

  it('refuses an unknown template, an empty text and a missing text with a message', async () => {
    const bodies = [
      { answer, channel: 'desktop', templateId: 999 },
      { answer, channel: 'desktop', templateId: '12' },
      { answer: '  \n', channel: 'desktop' },
      { channel: 'desktop' },
    ];
    for (const body of bodies) {
      const r = await client.api('POST', '/v11/convert-to-word', { body, token });
      assert.equal(r.json.success, false, JSON.stringify(body));
      assert.ok(r.json.message);
    }
  });

  it('accepts official and user templates', async () => {
    const { json } = await client.api('GET', '/v11/get-word-templates', { token });
    for (const templateId of [json.data.officialTemplates[0].id, json.data.userTemplates[0].id]) {
      const r = await client.api('POST', '/v11/convert-to-pdf', { body: { answer, channel: 'desktop', templateId }, token });
      assert.equal(r.json.success, true);
    }
  });

  it('alternates the file hosts; a file is served by its own host only', async () => {
    const urls = [];
    for (let i = 0; i < 2; i++)
      urls.push((await client.api('POST', '/v11/convert-to-md', { body: { answer, channel: 'desktop' }, token })).json.data.url);
    assert.deepEqual(urls.map((u) => new URL(u).origin), service.fileHosts);
    const other = urls[0].replace(service.fileHosts[0], service.fileHosts[1]);
    assert.equal((await client.get(other)).status, 404);
    await client.control('POST', '/config', { fileHost: 2 });
    const pinned = (await client.api('POST', '/v11/convert-to-md', { body: { answer, channel: 'desktop' }, token })).json.data.url;
    assert.equal(new URL(pinned).origin, service.fileHosts[1]);
  });

  it('seeded records can be downloaded', async () => {
    const { json } = await client.api('GET', '/v11/my-convert-record?page=1&page_size=20', { token });
    const pdf = json.data.list.find((r) => r.convert_type === 'pdf');
    const file = await client.get(pdf.remote_file_name);
    assert.equal(file.body.subarray(0, 5).toString(), '%PDF-');
  });
});
