import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, beforeEach, describe, it } from 'node:test';
import { useTestService } from '../lib/test-support.mjs';

const stand_in = useTestService();

const isText = (v) => typeof v === 'string' && v.length > 0;

// Every request the program makes, with what it relies on in the answer.
const table = [
  {
    name: 'POST /v11/get-login-token',
    request: ['POST', '/v11/get-login-token', { source: 'desktop' }], bearer: true,
    check: (r) => { assert.equal(r.json.success, true); assert.ok(isText(r.json.data.login_token)); },
  },
  {
    name: 'GET /v11/get-user-info',
    request: ['GET', '/v11/get-user-info'], bearer: true,
    check: (r) => {
      const u = r.json.data;
      assert.equal(u.id, 10001);
      assert.equal(u.phone, '13800000000');
      for (const k of ['username', 'avatar', 'created_date']) assert.ok(isText(u[k]), k);
      assert.equal(u.account_view_data.convertedCount, 5);
      assert.equal(typeof u.account_view_data.savedHours, 'number');
    },
  },
  {
    name: 'GET /v11/my-convert-record',
    request: ['GET', '/v11/my-convert-record?page=1&page_size=20'], bearer: true,
    check: (r) => {
      assert.equal(r.json.success, true);
      const list = r.json.data.list;
      assert.deepEqual(list.map((x) => x.convert_type).sort(), ['excel', 'image', 'markdown', 'pdf', 'word']);
      for (const rec of list) {
        for (const k of ['display_name', 'channel', 'convert_time', 'convert_type', 'remote_file_name']) assert.ok(isText(rec[k]), k);
        assert.ok(stand_in.service.fileHosts.some((h) => rec.remote_file_name.startsWith(`${h}/`)));
      }
      assert.ok(list[0].convert_time > list[1].convert_time, 'newest first');
    },
  },
  {
    name: 'POST /v11/log',
    request: ['POST', '/v11/log', { event: 'desktop_active', platform: 5, user_id: 0, session_id: 'sess_x', properties: { device_id: 'desktop_x' } }],
    check: (r) => assert.equal(r.status, 200),
  },
  {
    name: 'GET /v11/public/share-platforms',
    request: ['GET', '/v11/public/share-platforms'],
    check: (r) => {
      assert.equal(r.json.success, true);
      const list = r.json.data.platforms;
      assert.equal(list.length, 14);
      assert.equal(new Set(list.map((p) => p.host)).size, 14);
      assert.deepEqual([...new Set(list.map((p) => p.name))], ['DeepSeek', '豆包', 'Kimi', '腾讯元宝', '千问', '智谱清言', '文心一言', '腾讯ima', '夸克']);
    },
  },
  {
    name: 'POST /v11/extract-url',
    request: ['POST', '/v11/extract-url', { url: 'https://chat.deepseek.com/share/abc123' }], bearer: true,
    check: (r) => {
      assert.equal(r.json.success, true);
      assert.ok(isText(r.json.data.markdown));
      assert.equal(r.json.data.platform, 'deepseek');
      assert.deepEqual(r.json.data.segments.map((s) => s.type), ['user', 'cot', 'assistant', 'user', 'assistant']);
    },
  },
  {
    name: 'POST /v11/convert-to-word',
    request: ['POST', '/v11/convert-to-word', { answer: '# 标题\n\n正文', channel: 'desktop', templateId: 12 }], bearer: true,
    check: (r) => { assert.equal(r.json.success, true); assert.match(r.json.data.url, /^https:\/\/.*\/files\/[0-9a-f]+\/.+\.docx$/); },
  },
  {
    name: 'GET /v11/get-word-templates',
    request: ['GET', '/v11/get-word-templates'], bearer: true,
    check: (r) => {
      assert.deepEqual(r.json.data.userTemplates, [{ id: 12, title: '我的周报' }, { id: 13, title: 'project notes' }]);
      assert.ok(r.json.data.officialTemplates.length > 0);
      for (const t of r.json.data.officialTemplates) assert.ok(t.id !== undefined && isText(t.name));
    },
  },
  {
    name: 'POST /v11/delete-word-template',
    request: ['POST', '/v11/delete-word-template', { template_id: 13 }], bearer: true,
    check: async (r, token) => {
      assert.equal(r.json.success, true);
      const list = await stand_in.client.api('GET', '/v11/get-word-templates', { token });
      assert.deepEqual(list.json.data.userTemplates.map((t) => t.id), [12]);
    },
  },
];

describe('requests of the program', () => {
  for (const row of table) {
    it(`${row.name} answers what the program reads`, async () => {
      const { access_token: token } = await stand_in.client.signIn();
      const [method, p, body] = row.request;
      const r = await stand_in.client.api(method, p, { body, token: row.bearer ? token : undefined });
      assert.equal(r.status, 200, r.text);
      await row.check(r, token);
    });
  }

  for (const row of table.filter((r) => r.bearer)) {
    it(`${row.name} refuses a missing or unknown token with 401`, async () => {
      const [method, p, body] = row.request;
      for (const token of ['', 'at_unknown']) {
        const r = await stand_in.client.api(method, p, { body, token });
        assert.equal(r.status, 401);
        assert.equal(r.json.success, false);
      }
    });
  }

  it('extract-url refuses other links with a message', async () => {
    const { access_token: token } = await stand_in.client.signIn();
    for (const url of ['https://example.com/share/abc123', 'https://chat.deepseek.com/share/nothing', 'not a url', '']) {
      const r = await stand_in.client.api('POST', '/v11/extract-url', { body: { url }, token });
      assert.equal(r.json.success, false, url);
      assert.ok(isText(r.json.message), url);
    }
  });

  it('a fresh account has no statistics, records or templates', async () => {
    const { access_token: token } = await stand_in.client.signIn('13900000000');
    const info = await stand_in.client.api('GET', '/v11/get-user-info', { token });
    assert.equal(info.json.data.account_view_data, undefined);
    assert.equal(info.json.data.avatar, undefined);
    const records = await stand_in.client.api('GET', '/v11/my-convert-record?page=1&page_size=20', { token });
    assert.deepEqual(records.json.data.list, []);
    const templates = await stand_in.client.api('GET', '/v11/get-word-templates', { token });
    assert.deepEqual(templates.json.data.userTemplates, []);
  });

  it('delete-word-template keeps ids as sent: "12" is not 12', async () => {
    const { access_token: token } = await stand_in.client.signIn();
    const r = await stand_in.client.api('POST', '/v11/delete-word-template', { body: { template_id: '12' }, token });
    assert.equal(r.json.success, false);
  });
});

describe('tokens', () => {
  it('an expired access token is renewed once with rotation', async () => {
    const login = await stand_in.client.api('POST', '/v11/login', { body: { phone: '13800000000', password: 'velmo-test', device_id: 'desktop_a' } });
    const first = login.json.data;
    assert.equal((await stand_in.client.control('POST', '/tokens/expire', {})).expired, 1);
    assert.equal((await stand_in.client.api('GET', '/v11/get-user-info', { token: first.access_token })).status, 401);

    const body = { token: first.access_token, refreshToken: first.refresh_token, deviceId: 'desktop_a' };
    const renewed = await stand_in.client.api('POST', '/v11/refresh-token', { body });
    assert.equal(renewed.status, 200);
    const pair = renewed.json.data;
    assert.ok(isText(pair.access_token) && isText(pair.refresh_token));
    assert.notEqual(pair.refresh_token, first.refresh_token);
    assert.equal((await stand_in.client.api('GET', '/v11/get-user-info', { token: pair.access_token })).status, 200);

    // Concurrent refreshes with the same token get the same pair while the grace lasts.
    const again = await stand_in.client.api('POST', '/v11/refresh-token', { body });
    assert.deepEqual(again.json.data, renewed.json.data);
    await stand_in.client.control('POST', '/config', { refreshGraceMs: 0 });
    await new Promise((r) => setTimeout(r, 5));
    assert.equal((await stand_in.client.api('POST', '/v11/refresh-token', { body })).status, 401);

    const { requests } = await stand_in.client.control('GET', '/requests?path=/v11/refresh-token');
    assert.equal(requests[0].bodyText, JSON.stringify(body));
    assert.equal(requests[0].headers.authorization, undefined);
  });

  it('refresh refuses unknown, expired and mismatched refresh tokens', async () => {
    const a = await stand_in.client.signIn();
    const b = await stand_in.client.signIn('13900000000');
    const cases = [
      { token: a.access_token, refreshToken: 'rt_unknown', deviceId: 'd' },
      { token: a.access_token, refreshToken: b.refresh_token, deviceId: 'd' },
      { token: a.access_token },
    ];
    for (const body of cases) assert.equal((await stand_in.client.api('POST', '/v11/refresh-token', { body })).status, 401, JSON.stringify(body));
    await stand_in.client.control('POST', '/tokens/expire', { refresh: true });
    const expired = { token: a.access_token, refreshToken: a.refresh_token, deviceId: 'd' };
    assert.equal((await stand_in.client.api('POST', '/v11/refresh-token', { body: expired })).status, 401);
  });

  it('login refuses a wrong password with a message', async () => {
    const r = await stand_in.client.api('POST', '/v11/login', { body: { phone: '13800000000', password: 'nope' } });
    assert.equal(r.json.success, false);
    assert.ok(isText(r.json.message));
  });
});
