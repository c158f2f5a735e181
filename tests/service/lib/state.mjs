// The service's data: accounts, tokens, records, templates and generated files. In memory only.
import crypto from 'node:crypto';
import { formats, renderDocument } from './documents.mjs';
import { sharePlatforms } from './samples.mjs';

export const testAccounts = [
  {
    id: 10001, phone: '13800000000', password: 'velmo-test', username: 'Velmo测试',
    created_date: '2024-03-18', avatar: true, stats: true,
  },
  // A fresh account: no user name, avatar, statistics, records or templates.
  { id: 10002, phone: '13900000000', password: 'velmo-test', username: '', created_date: '2025-01-06' },
];

export const officialTemplates = [
  { id: 'official-business', name: '商务蓝', font: 'Microsoft YaHei', color: '1E40AF' },
  { id: 'official-academic', name: '学术论文', font: 'SimSun', color: '111827' },
  { id: 'official-minimal', name: 'minimal', font: 'Arial', color: '334155' },
];

export const defaultConfig = {
  accessTokenTtlMs: 2 * 3600e3,
  refreshTokenTtlMs: 30 * 86400e3,
  // A refresh token already exchanged still yields the same new pair for this long, so that
  // requests that meet 401 together and refresh with the same token all succeed.
  refreshGraceMs: 30e3,
  loginTokenTtlMs: 5 * 60e3,
  fileHost: 'alternate', // 'alternate', 1 or 2
};

const seedMarkdown = {
  word: '# 季度总结\n\n本季度完成了桌面端的发布。\n\n- 登录\n- 导出',
  pdf: '# 会议纪要\n\n讨论了导出格式与模板。',
  excel: '# 进度表\n\n| 模块 | 进度 |\n|---|---|\n| 登录 | 100% |\n| 导出 | 60% |',
  image: '# 分享卡片\n\n一张图片形式的回答。',
  md: '# 笔记\n\nMarkdown 原文导出。',
};

const token = (prefix) => `${prefix}_${crypto.randomBytes(18).toString('base64url')}`;

function pad(n) { return String(n).padStart(2, '0'); }
export function localTime(date = new Date()) {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())} ` +
    `${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}`;
}

export function safeFileName(title, ext) {
  const base = title.replace(/[\\/:*?"<>|\u0000-\u001f]/g, ' ').replace(/\s+/g, ' ').trim().slice(0, 40).trim();
  return `${base || 'Velmo文档'}.${ext}`;
}

export class ServiceState {
  constructor(hosts) {
    this.hosts = hosts; // {origin, fileHosts: [url, url]}
    this.reset();
  }

  reset() {
    this.config = { ...defaultConfig };
    this.users = new Map(testAccounts.map((a) => [a.id, { ...a }]));
    this.accessTokens = new Map(); // token → {userId, session, expiresAt, revoked}
    this.refreshTokens = new Map(); // token → {userId, session, expiresAt, usedAt, successor}
    this.loginTokens = new Map(); // token → {userId, expiresAt, used}
    this.editorSessions = new Map(); // key → {userId, templateId}
    this.files = new Map(); // id → {host: 0|1, name, type, bytes | render}
    this.records = new Map([[10001, []], [10002, []]]);
    this.userTemplates = new Map([
      [10001, [{ id: 12, title: '我的周报', font: 'SimSun' }, { id: 13, title: 'project notes', font: 'Arial' }]],
      [10002, []],
    ]);
    this.nextTemplateId = 14;
    this.nextRecordId = 1;
    this.fileCounter = 0;
    this.platforms = sharePlatforms.map((p) => ({ ...p }));
    let when = Date.parse('2025-06-01T09:30:00');
    for (const format of Object.keys(seedMarkdown)) {
      this.addRecord(10001, { format, markdown: seedMarkdown[format], channel: 'web', time: new Date(when) });
      when += 86400e3;
    }
    this.fileCounter = 0; // conversions after a reset start on file host 1
  }

  // --- accounts and tokens

  login(phone, password) {
    const user = [...this.users.values()].find((u) => u.phone === phone);
    if (!user || user.password !== password) return null;
    return this.issuePair(user.id, crypto.randomUUID());
  }

  issuePair(userId, session) {
    const now = Date.now();
    const access = token('at');
    const refresh = token('rt');
    this.accessTokens.set(access, { userId, session, expiresAt: now + this.config.accessTokenTtlMs, revoked: false });
    this.refreshTokens.set(refresh, { userId, session, expiresAt: now + this.config.refreshTokenTtlMs, usedAt: null, successor: null });
    return { access_token: access, refresh_token: refresh, expires_in: Math.round(this.config.accessTokenTtlMs / 1000) };
  }

  userOfAccessToken(value) {
    const entry = value ? this.accessTokens.get(value) : undefined;
    if (!entry || entry.revoked || entry.expiresAt <= Date.now()) return null;
    return this.users.get(entry.userId) ?? null;
  }

  // → {pair} or {error}
  refresh({ token: access, refreshToken }) {
    const entry = typeof refreshToken === 'string' ? this.refreshTokens.get(refreshToken) : undefined;
    const now = Date.now();
    if (!entry || entry.expiresAt <= now) return { error: 'refresh token 无效或已过期' };
    const presented = typeof access === 'string' && access ? this.accessTokens.get(access) : undefined;
    if (presented && presented.session !== entry.session) return { error: 'token 与 refresh token 不匹配' };
    if (entry.usedAt !== null) {
      if (now - entry.usedAt <= this.config.refreshGraceMs && entry.successor) return { pair: entry.successor };
      return { error: 'refresh token 已使用' };
    }
    for (const t of this.accessTokens.values()) if (t.session === entry.session) t.revoked = true;
    const pair = this.issuePair(entry.userId, entry.session);
    entry.usedAt = now;
    entry.successor = pair;
    return { pair };
  }

  expireTokens({ token: only, refresh = false } = {}) {
    let count = 0;
    const past = Date.now() - 1;
    for (const [value, t] of this.accessTokens)
      if ((!only || value === only) && t.expiresAt > past) { t.expiresAt = past; count++; }
    if (refresh) for (const t of this.refreshTokens.values()) t.expiresAt = Math.min(t.expiresAt, past);
    return count;
  }

  issueLoginToken(userId) {
    const value = token('lt');
    this.loginTokens.set(value, { userId, expiresAt: Date.now() + this.config.loginTokenTtlMs, used: false });
    return value;
  }

  // One use per login token: the editor page trades it for a page session.
  redeemLoginToken(value) {
    const entry = this.loginTokens.get(value);
    if (!entry || entry.used || entry.expiresAt <= Date.now()) return null;
    entry.used = true;
    return this.users.get(entry.userId) ?? null;
  }

  userInfo(user) {
    const info = { id: user.id, username: user.username, phone: user.phone, created_date: user.created_date };
    if (user.avatar) info.avatar = `${this.hosts.origin}/static/avatar/${user.id}.png`;
    if (user.stats) {
      const count = this.records.get(user.id).length;
      info.account_view_data = { convertedCount: count, savedHours: Math.round(count * 0.5 * 10) / 10 };
    }
    return info;
  }

  // --- templates

  templatesOf(userId) { return this.userTemplates.get(userId) ?? []; }

  findTemplate(userId, id) {
    const own = this.templatesOf(userId).find((t) => t.id === id);
    if (own) return { id: own.id, name: own.title, font: own.font };
    return officialTemplates.find((t) => t.id === id) ?? null;
  }

  deleteTemplate(userId, id) {
    const list = this.templatesOf(userId);
    const index = list.findIndex((t) => t.id === id);
    if (index < 0) return false;
    list.splice(index, 1);
    return true;
  }

  saveTemplate(userId, { id, title, font }) {
    const list = this.templatesOf(userId);
    if (id !== undefined && id !== null) {
      const existing = list.find((t) => t.id === id);
      if (!existing) return null;
      Object.assign(existing, { title, font });
      return existing;
    }
    const created = { id: this.nextTemplateId++, title, font };
    list.push(created);
    return created;
  }

  // --- generated files and records

  fileHostIndex() {
    const choice = this.config.fileHost;
    if (choice === 1 || choice === 2) return choice - 1;
    return this.fileCounter++ % 2;
  }

  storeFile({ name, type, render }) {
    const id = crypto.randomBytes(8).toString('hex');
    const host = this.fileHostIndex();
    this.files.set(id, { host, name, type, render, bytes: null });
    return `${this.hosts.fileHosts[host]}/files/${id}/${encodeURIComponent(name)}`;
  }

  async fileBytes(id) {
    const file = this.files.get(id);
    if (!file) return null;
    if (!file.bytes) file.bytes = await file.render();
    return file;
  }

  // Records are listed newest first. A seeded record's file is made on its first download.
  addRecord(userId, { format, markdown, title, channel, template, time = new Date(), url }) {
    const spec = formats[format];
    const name = safeFileName(title ?? markdown.split('\n')[0].replace(/^#+\s*/, ''), spec.ext);
    const remote = url ?? this.storeFile({ name, type: spec.type, render: () => renderDocument(format, markdown, { title: title ?? name, template }) });
    const record = {
      id: this.nextRecordId++, display_name: name, channel, convert_time: localTime(time),
      convert_type: spec.record, remote_file_name: remote,
    };
    if (template) record.template_id = template.id;
    this.records.get(userId).unshift(record);
    return record;
  }

  snapshot() {
    const now = Date.now();
    return {
      config: this.config,
      users: [...this.users.values()].map((u) => this.userInfo(u)),
      accessTokens: [...this.accessTokens].map(([token, t]) => ({ token, userId: t.userId, session: t.session, expired: t.expiresAt <= now, revoked: t.revoked })),
      refreshTokens: [...this.refreshTokens].map(([token, t]) => ({ token, userId: t.userId, session: t.session, expired: t.expiresAt <= now, used: t.usedAt !== null })),
      userTemplates: Object.fromEntries([...this.userTemplates].map(([id, list]) => [id, list.map(({ id: tid, title }) => ({ id: tid, title }))])),
      records: Object.fromEntries(this.records),
      platforms: this.platforms,
    };
  }
}
