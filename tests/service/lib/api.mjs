// The origin's routes: the JSON API under /v11/, the two pages, the update endpoint and its packages.
import crypto from 'node:crypto';
import { formats, renderAvatar, renderDocument } from './documents.mjs';
import { titleOf } from './markdown.mjs';
import { editorPage, editorRefusedPage, fonts, framingPage, loginPage } from './pages.mjs';
import { extractConversation } from './samples.mjs';
import { officialTemplates, safeFileName } from './state.mjs';

export function sendJson(res, status, value) {
  const text = JSON.stringify(value);
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(text), 'Cache-Control': 'no-store' });
  res.end(text);
}

export const envelope = (success, code, message, data = null) => ({ success, code, message, data });
const ok = (res, data, message = 'ok') => sendJson(res, 200, envelope(true, 0, message, data));
const refuse = (res, message, code = 400, status = 200) => sendJson(res, status, envelope(false, code, message));

export const unauthorized = envelope(false, 401, '登录已过期，请重新登录');

function sendHtml(res, status, html) {
  res.writeHead(status, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': Buffer.byteLength(html), 'Cache-Control': 'no-store' });
  res.end(html);
}

function bearerUser(service, req) {
  const header = req.headers.authorization ?? '';
  const match = /^Bearer (.*)$/.exec(header);
  return match ? service.state.userOfAccessToken(match[1]) : null;
}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// Every route: [method, path or RegExp, auth: 'bearer' | 'none', body: 'json' | 'none', handler]
function routes(service) {
  const state = service.state;
  const list = [
    ['POST', '/v11/refresh-token', 'none', 'json', ({ res, json }) => {
      const result = state.refresh(json);
      if (result.error) return sendJson(res, 401, envelope(false, 401, result.error));
      ok(res, { ...result.pair, token_type: 'Bearer' });
    }],
    ['POST', '/v11/login', 'none', 'json', ({ res, json }) => {
      const pair = state.login(String(json.phone ?? ''), String(json.password ?? ''));
      if (!pair) return refuse(res, '账号或密码错误', 40101);
      ok(res, pair, '登录成功');
    }],
    ['POST', '/v11/get-login-token', 'bearer', 'json', ({ res, user, json }) => {
      ok(res, { login_token: state.issueLoginToken(user.id), expires_in: Math.round(state.config.loginTokenTtlMs / 1000), source: json.source ?? null });
    }],
    ['GET', '/v11/get-user-info', 'bearer', 'none', ({ res, user }) => ok(res, state.userInfo(user))],
    ['GET', '/v11/my-convert-record', 'bearer', 'none', ({ res, user, url }) => {
      const page = Math.max(1, Number.parseInt(url.searchParams.get('page') ?? '1', 10) || 1);
      const size = Math.min(100, Math.max(1, Number.parseInt(url.searchParams.get('page_size') ?? '20', 10) || 20));
      const all = state.records.get(user.id) ?? [];
      ok(res, { list: all.slice((page - 1) * size, page * size), total: all.length, page, page_size: size });
    }],
    ['POST', '/v11/log', 'none', 'any', ({ res }) => ok(res, null)],
    ['GET', '/v11/public/share-platforms', 'none', 'none', ({ res }) => ok(res, { platforms: state.platforms })],
    ['POST', '/v11/extract-url', 'bearer', 'json', ({ res, json }) => {
      const result = extractConversation(json.url, state.platforms);
      if (!result.ok) return refuse(res, result.message, 40001);
      ok(res, result.data, result.message ?? '解析成功');
    }],
    ['POST', /^\/v11\/convert-to-(word|pdf|excel|image|md)$/, 'bearer', 'json', (ctx) => convert(service, ctx)],
    ['GET', '/v11/get-word-templates', 'bearer', 'none', ({ res, user }) => {
      ok(res, {
        userTemplates: state.templatesOf(user.id).map(({ id, title }) => ({ id, title })),
        officialTemplates: officialTemplates.map(({ id, name }) => ({ id, name })),
      });
    }],
    ['POST', '/v11/delete-word-template', 'bearer', 'json', ({ res, user, json }) => {
      if (!('template_id' in json)) return refuse(res, '缺少 template_id');
      if (!state.deleteTemplate(user.id, json.template_id)) return refuse(res, '模板不存在', 40401);
      ok(res, null, '删除成功');
    }],
    ['POST', '/v11/save-word-template', 'none', 'json', ({ res, json }) => {
      const session = state.editorSessions.get(json.editor_session);
      if (!session) return sendJson(res, 401, envelope(false, 401, '编辑会话已失效'));
      const title = typeof json.title === 'string' ? json.title.trim() : '';
      if (!title) return refuse(res, '请输入模板名称');
      const font = fonts.some(([f]) => f === json.font) ? json.font : 'SimSun';
      const saved = state.saveTemplate(session.userId, { id: session.templateId, title, font });
      if (!saved) return refuse(res, '模板不存在', 40401);
      session.templateId = saved.id;
      ok(res, { id: saved.id, title: saved.title }, '保存成功');
    }],
    ['GET', '/user/index/login-panel-simple', 'none', 'none', ({ res, url }) => {
      sendHtml(res, 200, loginPage({
        deviceId: url.searchParams.get('device_id') ?? '', source: url.searchParams.get('source') ?? '',
        options: service.pageOptions.login,
      }));
    }],
    // A hostile page: frames the address given in ?url.
    ['GET', '/e2e/framing', 'none', 'none', ({ res, url }) => {
      sendHtml(res, 200, framingPage(url.searchParams.get('url') ?? ''));
    }],
    ['GET', '/user/profile/set-word-template-simple', 'none', 'none', ({ res, url }) => {
      const user = state.redeemLoginToken(url.searchParams.get('login_token') ?? '');
      if (!user) return sendHtml(res, 401, editorRefusedPage('登录状态已失效，请重新登录后再试。'));
      const idText = url.searchParams.get('id');
      let template = null;
      if (idText !== null) {
        template = state.templatesOf(user.id).find((t) => String(t.id) === idText);
        if (!template) return sendHtml(res, 404, editorRefusedPage('模板不存在'));
      }
      const session = crypto.randomBytes(16).toString('hex');
      state.editorSessions.set(session, { userId: user.id, templateId: template ? template.id : null });
      sendHtml(res, 200, editorPage({ session, template, options: service.pageOptions.templateEditor }));
    }],
    ['GET', /^\/api\/desktop\/update\/([^/]+)\/([^/]+)\/([^/]+)$/, 'none', 'none', ({ res, match }) => {
      const [target, arch] = [decodeURIComponent(match[1]), decodeURIComponent(match[2])];
      const release = service.updates.release(target, arch);
      if (!release) { res.writeHead(204); return res.end(); }
      sendJson(res, 200, release);
    }],
    ['GET', /^\/api\/desktop\/package\/[0-9a-f]+\/[^/]+$/, 'none', 'none', ({ res, url }) => {
      const bytes = service.updates.packageAt(url.pathname);
      if (!bytes) return sendJson(res, 404, envelope(false, 404, '安装包不存在'));
      res.writeHead(200, { 'Content-Type': 'application/gzip', 'Content-Length': bytes.length });
      res.end(bytes);
    }],
    ['GET', /^\/static\/avatar\/(\d+)\.png$/, 'none', 'none', async ({ res }) => {
      service.avatar ??= await renderAvatar();
      res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': service.avatar.length });
      res.end(service.avatar);
    }],
  ];
  return list.map(([method, path, auth, body, handler]) => ({ method, path, auth, body, handler }));
}

async function convert(service, { res, user, json, match }) {
  const format = match[1];
  const { answer, channel, templateId } = json;
  if (typeof answer !== 'string') return refuse(res, '缺少 answer');
  if (!answer.trim()) return refuse(res, '内容为空，无法转换');
  let template = null;
  if (templateId !== undefined) {
    template = service.state.findTemplate(user.id, templateId);
    if (!template) return refuse(res, '模板不存在', 40401);
  }
  const title = titleOf(answer) || 'Velmo文档';
  const bytes = await renderDocument(format, answer, { title, template });
  const name = safeFileName(title, formats[format].ext);
  const url = service.state.storeFile({ name, type: formats[format].type, render: async () => bytes });
  const record = service.state.addRecord(user.id, { format, markdown: answer, title, channel: typeof channel === 'string' ? channel : '', template, url });
  ok(res, { url, file_name: name, record_id: record.id }, '转换成功');
}

export function originHandler(service) {
  const table = routes(service);
  return async (ctx) => {
    const { req, res, url } = ctx;
    const candidates = table
      .map((route) => ({ route, match: typeof route.path === 'string' ? (route.path === url.pathname ? [url.pathname] : null) : route.path.exec(url.pathname) }))
      .filter((c) => c.match);
    if (!candidates.length) return sendJson(res, 404, envelope(false, 404, '接口不存在'));
    const found = candidates.find((c) => c.route.method === req.method || (req.method === 'HEAD' && c.route.method === 'GET'));
    if (!found) return sendJson(res, 405, envelope(false, 405, '请求方法不允许'));
    const { route, match } = found;
    let json = {};
    if (route.body === 'json') {
      try {
        json = ctx.bodyText ? JSON.parse(ctx.bodyText) : {};
      } catch {
        return refuse(res, '请求体不是有效的 JSON', 400, 400);
      }
      if (!isObject(json)) return refuse(res, '请求体应为 JSON 对象', 400, 400);
    }
    let user = null;
    if (route.auth === 'bearer') {
      user = bearerUser(service, req);
      if (!user) return sendJson(res, 401, unauthorized);
    }
    await route.handler({ ...ctx, json, user, match });
  };
}

export function fileHostHandler(service, index) {
  return async ({ req, res, url }) => {
    const m = /^\/files\/([0-9a-f]+)\/[^/]+$/.exec(url.pathname);
    const meta = m && service.state.files.get(m[1]);
    if (!meta || meta.host !== index || (req.method !== 'GET' && req.method !== 'HEAD')) {
      res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
      return res.end('not found');
    }
    const file = await service.state.fileBytes(m[1]);
    res.writeHead(200, { 'Content-Type': file.type, 'Content-Length': file.bytes.length, 'Cache-Control': 'no-store' });
    res.end(req.method === 'HEAD' ? undefined : file.bytes);
  };
}
