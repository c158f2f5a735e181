import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, beforeEach, describe, it } from 'node:test';
import { useTestService } from '../lib/test-support.mjs';

const stand_in = useTestService();

describe('fault injection', () => {
  const cases = [
    { fault: { status: 401 }, expect: (r) => { assert.equal(r.status, 401); assert.equal(r.json.success, false); } },
    { fault: { status: 500 }, expect: (r) => { assert.equal(r.status, 500); assert.equal(r.json.success, false); } },
    { fault: { raw: '<html>bad gateway</html>', status: 502 }, expect: (r) => { assert.equal(r.status, 502); assert.equal(r.json, undefined); } },
    { fault: { body: { success: false, data: { access_token: 'a', refresh_token: 'b' } } }, expect: (r) => assert.deepEqual(r.json.data, { access_token: 'a', refresh_token: 'b' }) },
    { fault: { status: 204 }, expect: (r) => { assert.equal(r.status, 204); assert.equal(r.text, ''); } },
  ];
  for (const { fault, expect } of cases) {
    it(`answers ${JSON.stringify(fault)} instead of the real answer`, async () => {
      const { access_token: token } = await stand_in.client.signIn();
      await stand_in.client.control('POST', '/faults', { path: '/v11/get-user-info', ...fault });
      expect(await stand_in.client.api('GET', '/v11/get-user-info', { token }));
      // Other paths are untouched.
      assert.equal((await stand_in.client.api('GET', '/v11/get-word-templates', { token })).status, 200);
    });
  }

  it('delays the real answer', async () => {
    await stand_in.client.control('POST', '/faults', { path: '/v11/public/share-platforms', delayMs: 300 });
    const started = Date.now();
    const r = await stand_in.client.api('GET', '/v11/public/share-platforms');
    assert.ok(Date.now() - started >= 290);
    assert.equal(r.json.success, true);
  });

  it('drops the connection', async () => {
    await stand_in.client.control('POST', '/faults', { path: '/v11/*', drop: true });
    await assert.rejects(stand_in.client.api('GET', '/v11/public/share-platforms'));
  });

  it('counts down `times` and filters by method and host', async () => {
    await stand_in.client.control('POST', '/faults', { path: '/v11/log', method: 'POST', status: 500, times: 1 });
    await stand_in.client.control('POST', '/faults', { path: '/files/*', host: 'file2', status: 404 });
    assert.equal((await stand_in.client.api('POST', '/v11/log', { body: {} })).status, 500);
    assert.equal((await stand_in.client.api('POST', '/v11/log', { body: {} })).status, 200);
    const { faults } = await stand_in.client.control('GET', '/faults');
    assert.deepEqual(faults.map((f) => f.hits), [1, 0]);
    await stand_in.client.control('DELETE', `/faults/${faults[0].id}`);
    assert.equal((await stand_in.client.control('GET', '/faults')).faults.length, 1);
  });

  it('rejects a fault that does nothing or names no path', async () => {
    for (const body of [{ path: '/v11/log' }, { status: 500 }, { path: '/x', status: 42 }]) {
      await assert.rejects(stand_in.client.control('POST', '/faults', body), /400/);
    }
  });

  it('reset clears faults', async () => {
    await stand_in.client.control('POST', '/faults', { path: '/v11/public/share-platforms', status: 500 });
    await stand_in.client.control('POST', '/reset');
    assert.equal((await stand_in.client.api('GET', '/v11/public/share-platforms')).status, 200);
  });
});

describe('request log', () => {
  it('records method, path, query, headers and body of every request', async () => {
    const { access_token: token } = await stand_in.client.signIn();
    await stand_in.client.api('GET', '/v11/my-convert-record?page=1&page_size=20', { token, headers: { 'Content-Type': 'application/json' } });
    const { requests } = await stand_in.client.control('GET', '/requests?path=/v11/my-convert-record');
    assert.equal(requests.length, 1);
    const [r] = requests;
    assert.equal(r.method, 'GET');
    assert.equal(r.host, 'origin');
    assert.deepEqual(r.query, { page: '1', page_size: '20' });
    assert.equal(r.headers.authorization, `Bearer ${token}`);
    assert.equal(r.headers['content-type'], 'application/json');
    assert.equal(r.status, 200);
  });

  it('waits for usage events and filters them by name', async () => {
    const events = [
      { event: 'desktop_install', platform: 5, user_id: 0, session_id: 's', properties: {} },
      { event: 'desktop_active', platform: 5, user_id: 0, session_id: 's', properties: {} },
    ];
    const waiting = stand_in.client.control('GET', '/events?event=desktop_active&wait=1&timeoutMs=3000');
    setTimeout(() => { for (const body of events) stand_in.client.api('POST', '/v11/log', { body }); }, 50);
    const answer = await waiting;
    assert.equal(answer.timedOut, false);
    assert.deepEqual(answer.events, [events[1]]);
    const timedOut = await stand_in.client.control('GET', '/events?event=desktop_login&wait=1&timeoutMs=100');
    assert.deepEqual(timedOut, { events: [], timedOut: true });
  });
});
