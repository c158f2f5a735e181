// The login page and the template editor page, shown by the program in frames. Both report to the
// parent window with postMessage; element ids are stable for end-to-end tests.

const escapeHtml = (s) => String(s).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
const scriptJson = (v) => JSON.stringify(v).replace(/</g, '\\u003c').replace(/\u2028/g, '\\u2028').replace(/\u2029/g, '\\u2029');

export const defaultPageOptions = {
  login: {
    autoLogin: null, // {phone, password}: the page signs in by itself when it loads
    messageType: 'login_success', // or "login-success", "velmo-login-success"
    tokenPlacement: 'data', // "data": {type, data: {...tokens}}; "top": {type, ...tokens}
    tokenKey: 'access_token', // or "token"
    includeRefreshToken: true,
    height: null, // a fixed height to report instead of the measured one
    targetOrigin: '*',
  },
  templateEditor: {
    autoSave: null, // "template_saved" or "template_saved_and_use": saves once loaded
    targetOrigin: '*',
  },
};

const style = `
  body { margin: 0; font: 14px/1.5 system-ui, sans-serif; color: #1f2937; background: #fff; }
  main { padding: 24px; }
  h1 { font-size: 18px; margin: 0 0 16px; }
  label { display: block; margin: 0 0 12px; font-size: 12px; color: #64748b; }
  input, select { display: block; width: 100%; box-sizing: border-box; margin-top: 4px; padding: 8px 10px;
    border: 1px solid #d1d5db; border-radius: 6px; font: inherit; color: #111827; }
  button { padding: 8px 14px; border-radius: 6px; border: 1px solid #d1d5db; background: #fff; font: inherit; cursor: pointer; }
  button.primary { background: #2563eb; border-color: #2563eb; color: #fff; }
  .row { display: flex; gap: 8px; margin-top: 16px; }
  .error { color: #e11d48; font-size: 12px; }
  .done { color: #047857; }
`;

function page(title, body, script) {
  return `<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width,initial-scale=1">
<title>${escapeHtml(title)}</title><style>${style}</style></head>
<body>${body}${script ? `<script>${script}</script>` : ''}</body></html>`;
}

export function loginPage({ deviceId, source, options }) {
  const config = { ...options, deviceId, source };
  const body = `<main id="login-panel">
  <h1>登录 Velmo</h1>
  <form id="login-form" novalidate>
    <label>手机号<input id="phone" name="phone" autocomplete="username" inputmode="numeric"></label>
    <label>密码<input id="password" name="password" type="password" autocomplete="current-password"></label>
    <p id="login-error" class="error" role="alert" hidden></p>
    <div class="row"><button id="login-submit" class="primary" type="submit">登录</button>
    <button id="login-close" type="button">关闭</button></div>
  </form>
  <p id="login-done" class="done" hidden>登录成功</p>
  <p><a id="login-terms" href="/user/terms" target="_blank">用户协议</a></p>
</main>`;
  const script = `
const cfg = ${scriptJson(config)};
const $ = (id) => document.getElementById(id);
const post = (message) => window.parent.postMessage(message, cfg.targetOrigin);
let lastHeight = -1;
function reportHeight() {
  const height = cfg.height ?? Math.ceil(document.documentElement.scrollHeight);
  if (height === lastHeight) return;
  lastHeight = height;
  post({ type: 'login_content_height', height });
}
window.addEventListener('load', reportHeight);
new ResizeObserver(reportHeight).observe(document.body);
function showError(text) { $('login-error').textContent = text; $('login-error').hidden = false; }
$('login-form').addEventListener('submit', async (event) => {
  event.preventDefault();
  $('login-error').hidden = true;
  $('login-submit').disabled = true;
  try {
    const answer = await fetch('/v11/login', {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ phone: $('phone').value.trim(), password: $('password').value, device_id: cfg.deviceId, source: cfg.source }),
    });
    const result = await answer.json();
    if (!result.success) { showError(result.message || '登录失败'); return; }
    const tokens = { [cfg.tokenKey]: result.data.access_token };
    if (cfg.includeRefreshToken) tokens.refresh_token = result.data.refresh_token;
    post(cfg.tokenPlacement === 'top' ? { type: cfg.messageType, ...tokens } : { type: cfg.messageType, data: tokens });
    $('login-form').hidden = true;
    $('login-done').hidden = false;
  } catch (error) {
    showError('网络错误，请稍后重试');
  } finally {
    $('login-submit').disabled = false;
  }
});
$('login-close').addEventListener('click', () => post({ type: 'login_close' }));
if (cfg.autoLogin) {
  $('phone').value = cfg.autoLogin.phone;
  $('password').value = cfg.autoLogin.password;
  $('login-form').requestSubmit();
}`;
  return page('Velmo登录', body, script);
}

/** A page of another site that frames one of the program's own pages (`url`). */
export function framingPage(url) {
  return page('framing', `<iframe id="framed" src="${escapeHtml(url)}" width="400" height="300"></iframe>`);
}

export function editorRefusedPage(text) {
  return page('Velmo模板', `<main id="template-editor"><p id="template-refused" class="error">${escapeHtml(text)}</p></main>`);
}

export const fonts = [
  ['SimSun', '宋体'],
  ['Microsoft YaHei', '微软雅黑'],
  ['Arial', 'Arial'],
];

export function editorPage({ session, template, options }) {
  const config = { ...options, session };
  const font = template?.font ?? 'SimSun';
  const fontOptions = fonts
    .map(([value, label]) => `<option value="${escapeHtml(value)}"${value === font ? ' selected' : ''}>${escapeHtml(label)}</option>`)
    .join('');
  const body = `<main id="template-editor">
  <h1>${template ? '编辑模板' : '新建模板'}</h1>
  <label>模板名称<input id="template-title" value="${escapeHtml(template?.title ?? '')}"></label>
  <label>正文字体<select id="template-font">${fontOptions}</select></label>
  <p id="template-error" class="error" role="alert" hidden></p>
  <div class="row"><button id="template-save" type="button">保存</button>
  <button id="template-save-use" class="primary" type="button">保存并使用</button></div>
  <p id="template-done" class="done" hidden>已保存</p>
</main>`;
  const script = `
const cfg = ${scriptJson(config)};
const $ = (id) => document.getElementById(id);
async function save(type) {
  $('template-error').hidden = true;
  const title = $('template-title').value.trim() || (cfg.autoSave ? '自动保存模板' : '');
  if (!title) { $('template-error').textContent = '请输入模板名称'; $('template-error').hidden = false; return; }
  try {
    const answer = await fetch('/v11/save-word-template', {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ editor_session: cfg.session, title, font: $('template-font').value }),
    });
    const result = await answer.json();
    if (!result.success) throw new Error(result.message || '保存失败');
    $('template-done').hidden = false;
    window.parent.postMessage({ type, template: result.data }, cfg.targetOrigin);
  } catch (error) {
    $('template-error').textContent = error.message || '保存失败';
    $('template-error').hidden = false;
  }
}
$('template-save').addEventListener('click', () => save('template_saved'));
$('template-save-use').addEventListener('click', () => save('template_saved_and_use'));
if (cfg.autoSave) window.addEventListener('load', () => save(cfg.autoSave));`;
  return page(template ? '编辑模板' : '新建模板', body, script);
}
