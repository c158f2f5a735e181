import assert from 'node:assert/strict';
import path from 'node:path';
import vm from 'node:vm';
import { after, before, beforeEach, describe, it } from 'node:test';
import { httpsRequest } from '../lib/client.mjs';
import { useTestService } from '../lib/test-support.mjs';

const stand_in = useTestService();

const unescape = (s) => s.replace(/&#(\d+);/g, (_, n) => String.fromCharCode(Number(n)));

// Runs a page's script against a minimal document made from the page's elements with ids; its
// fetches go to the service, its window messages to `messages`.
function runPage(html) {
  const elements = {};
  for (const m of html.matchAll(/<(\w+)\b([^>]*)\bid="([^"]+)"([^>]*)>/g)) {
    const attrs = m[2] + m[4];
    const listeners = {};
    const el = {
      value: unescape(/\bvalue="([^"]*)"/.exec(attrs)?.[1] ?? ''), hidden: /\bhidden\b/.test(attrs), textContent: '', disabled: false,
      addEventListener: (type, fn) => { (listeners[type] ??= []).push(fn); },
      fire: async (type) => { for (const fn of listeners[type] ?? []) await fn({ preventDefault() {} }); },
    };
    el.requestSubmit = () => el.fire('submit');
    el.click = () => el.fire('click');
    if (m[1] === 'select') el.value = /<option value="([^"]*)" selected>/.exec(html.slice(m.index))?.[1] ?? '';
    elements[m[3]] = el;
  }
  const messages = [];
  const load = [];
  const context = {
    document: { getElementById: (id) => elements[id], documentElement: { scrollHeight: 388 }, body: {} },
    window: { parent: { postMessage: (data, targetOrigin) => messages.push({ data: structuredClone(data), targetOrigin }) }, addEventListener: (t, fn) => t === 'load' && load.push(fn) },
    ResizeObserver: class { observe() {} },
    fetch: async (p, init) => {
      const r = await httpsRequest(`${stand_in.service.origin}${p}`, { ...init, ca: stand_in.client.ca });
      return { ok: r.status < 300, status: r.status, json: async () => r.json };
    },
  };
  const script = /<script>([\s\S]*)<\/script>/.exec(html)[1];
  vm.runInNewContext(script, context);
  for (const fn of load) fn();
  return { elements, messages };
}

async function until(predicate) {
  for (let i = 0; i < 200 && !predicate(); i++) await new Promise((r) => setTimeout(r, 10));
  assert.ok(predicate(), 'condition reached');
}

const loginUrl = (deviceId = 'desktop_1234') => `/user/index/login-panel-simple?embed=1&source=desktop&device_id=${encodeURIComponent(deviceId)}`;

describe('login page', () => {
  const variants = [
    { options: {}, tokens: (m) => [m.data.access_token, m.data.refresh_token] },
    { options: { messageType: 'velmo-login-success', tokenPlacement: 'top', tokenKey: 'token' }, tokens: (m) => [m.token, m.refresh_token] },
    { options: { messageType: 'login-success', includeRefreshToken: false }, tokens: (m) => [m.data.access_token, m.data.refresh_token] },
  ];
  for (const { options, tokens } of variants) {
    it(`signs in by itself and posts the tokens (${JSON.stringify(options)})`, async () => {
      await stand_in.client.control('POST', '/pages', { login: { ...options, autoLogin: { phone: '13800000000', password: 'velmo-test' } } });
      const page = await stand_in.client.api('GET', loginUrl());
      assert.equal(page.status, 200);
      assert.match(page.headers['content-type'], /^text\/html/);
      const { messages } = runPage(page.text);
      const type = options.messageType ?? 'login_success';
      await until(() => messages.some((m) => m.data.type === type));
      assert.deepEqual(messages[0].data, { type: 'login_content_height', height: 388 });
      const success = messages.find((m) => m.data.type === type).data;
      const [access, refresh] = tokens(success);
      assert.equal((await stand_in.client.api('GET', '/v11/get-user-info', { token: access })).status, 200);
      assert.equal(refresh === undefined, options.includeRefreshToken === false);
      const [login] = (await stand_in.client.control('GET', '/requests?path=/v11/login')).requests;
      assert.equal(login.body.device_id, 'desktop_1234');
    });
  }

  it('shows an error for a wrong password and asks to be closed', async () => {
    const { elements, messages } = runPage((await stand_in.client.api('GET', loginUrl())).text);
    elements.phone.value = '13800000000';
    elements.password.value = 'wrong';
    await elements['login-form'].requestSubmit();
    assert.equal(elements['login-error'].hidden, false);
    assert.ok(elements['login-error'].textContent);
    await elements['login-close'].click();
    assert.deepEqual(messages.map((m) => m.data.type), ['login_content_height', 'login_close']);
  });

  it('keeps a hostile device id inert', async () => {
    const deviceId = '"</script><script>window.parent.postMessage("pwned")</script>';
    await stand_in.client.control('POST', '/pages', { login: { autoLogin: { phone: '13800000000', password: 'velmo-test' } } });
    const page = await stand_in.client.api('GET', loginUrl(deviceId));
    assert.equal(page.text.match(/<script>/g).length, 1);
    const { messages } = runPage(page.text);
    const { requests } = await stand_in.client.control('GET', '/requests?path=/v11/login&wait=1&timeoutMs=2000');
    assert.equal(requests[0].body.device_id, deviceId);
    await until(() => messages.some((m) => m.data.type === 'login_success'));
    assert.ok(!messages.some((m) => m.data === 'pwned'));
  });
});

describe('template editor page', () => {
  const editorUrl = (loginToken, id) =>
    `/user/profile/set-word-template-simple?login_token=${encodeURIComponent(loginToken)}&source=desktop${id === undefined ? '' : `&id=${id}`}`;
  const loginToken = async (token) =>
    (await stand_in.client.api('POST', '/v11/get-login-token', { body: { source: 'desktop' }, token })).json.data.login_token;

  it('edits template 12 and posts template_saved_and_use', async () => {
    const { access_token: token } = await stand_in.client.signIn();
    const lt = await loginToken(token);
    const page = await stand_in.client.api('GET', editorUrl(lt, 12));
    assert.equal(page.status, 200);
    const { elements, messages } = runPage(page.text);
    assert.equal(elements['template-title'].value, '我的周报');
    elements['template-title'].value = '月报';
    await elements['template-save-use'].click();
    assert.equal(messages.length, 1);
    assert.equal(messages[0].data.type, 'template_saved_and_use');
    const list = await stand_in.client.api('GET', '/v11/get-word-templates', { token });
    assert.equal(list.json.data.userTemplates.find((t) => t.id === 12).title, '月报');
    // A login token works once.
    assert.equal((await stand_in.client.api('GET', editorUrl(lt, 12))).status, 401);
  });

  it('creates a new template by itself with autoSave and posts template_saved', async () => {
    await stand_in.client.control('POST', '/pages', { templateEditor: { autoSave: 'template_saved' } });
    const { access_token: token } = await stand_in.client.signIn();
    const { messages } = runPage((await stand_in.client.api('GET', editorUrl(await loginToken(token)))).text);
    await until(() => messages.length === 1);
    assert.equal(messages[0].data.type, 'template_saved');
    const list = await stand_in.client.api('GET', '/v11/get-word-templates', { token });
    assert.equal(list.json.data.userTemplates.length, 3);
  });

  it('refuses a bad login token and a template of nobody', async () => {
    const { access_token: token } = await stand_in.client.signIn();
    assert.equal((await stand_in.client.api('GET', editorUrl('lt_forged'))).status, 401);
    assert.equal((await stand_in.client.api('GET', editorUrl(await loginToken(token), 999))).status, 404);
  });
});
