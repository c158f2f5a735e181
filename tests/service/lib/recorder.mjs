// What the service received, and the faults injected into its answers.

export class RequestLog {
  constructor() {
    this.entries = [];
    this.seq = 0;
    this.waiters = new Set();
    this.closed = false;
  }

  add({ host, method, url, headers, body }) {
    const text = body.length ? body.toString('utf8') : '';
    let json;
    try { json = text ? JSON.parse(text) : undefined; } catch { json = undefined; }
    const entry = {
      seq: ++this.seq, time: new Date().toISOString(), host, method, path: url.pathname,
      query: Object.fromEntries(url.searchParams), url: url.href, headers, body: json ?? null, bodyText: text,
    };
    this.entries.push(entry);
    for (const waiter of [...this.waiters]) waiter.check();
    return entry;
  }

  clear() { this.entries = []; }

  select({ host, method, path, since } = {}) {
    return this.entries.filter((e) =>
      (!host || e.host === host) && (!method || e.method === method.toUpperCase()) &&
      (!path || pathMatches(path, e.path)) && (!since || e.seq > Number(since)));
  }

  // Resolves when at least `count` entries match, or after timeoutMs (or at close) with what there is.
  wait(filter, count, timeoutMs) {
    return new Promise((resolve) => {
      const waiter = {
        check: () => {
          if (this.select(filter).length >= count) waiter.finish(false);
        },
        finish: (timedOut) => {
          clearTimeout(timer);
          this.waiters.delete(waiter);
          resolve({ requests: this.select(filter), timedOut });
        },
      };
      const timer = setTimeout(() => waiter.finish(true), this.closed ? 0 : timeoutMs);
      this.waiters.add(waiter);
      waiter.check();
    });
  }

  close() {
    this.closed = true;
    for (const waiter of [...this.waiters]) waiter.finish(true);
  }
}

// "/v11/*" matches every path that starts with "/v11/"; anything else matches exactly.
export function pathMatches(pattern, path) {
  return pattern.endsWith('*') ? path.startsWith(pattern.slice(0, -1)) : pattern === path;
}

const hostNames = new Set(['origin', 'file1', 'file2']);

export class Faults {
  constructor() {
    this.rules = [];
    this.nextId = 1;
  }

  // rule: {path, method?, host?, times?, status?, body?, raw?, contentType?, delayMs?, drop?}
  add(input) {
    if (typeof input?.path !== 'string' || !input.path.startsWith('/') && input.path !== '*')
      throw new Error('fault needs a path starting with "/" (a trailing "*" matches a prefix)');
    if (input.host !== undefined && !hostNames.has(input.host)) throw new Error('host is "origin", "file1" or "file2"');
    if (input.status !== undefined && !(Number.isInteger(input.status) && input.status >= 100 && input.status <= 599))
      throw new Error('status is an HTTP status code');
    if (input.delayMs !== undefined && !(Number.isFinite(input.delayMs) && input.delayMs >= 0)) throw new Error('delayMs is a number of milliseconds');
    if (input.times !== undefined && !(Number.isInteger(input.times) && input.times > 0)) throw new Error('times is a positive integer');
    if (input.raw !== undefined && typeof input.raw !== 'string') throw new Error('raw is a text');
    const acts = input.status !== undefined || input.body !== undefined || input.raw !== undefined || input.drop || input.delayMs;
    if (!acts) throw new Error('fault needs one of status, body, raw, drop or delayMs');
    const rule = {
      id: this.nextId++, path: input.path === '*' ? '/*' : input.path, method: input.method?.toUpperCase(), host: input.host,
      remaining: input.times ?? null, status: input.status, body: input.body, raw: input.raw,
      contentType: input.contentType, delayMs: input.delayMs ?? 0, drop: !!input.drop, hits: 0,
    };
    this.rules.push(rule);
    return rule;
  }

  // The first live rule that matches; its count is used up here.
  take(host, method, path) {
    const rule = this.rules.find((r) =>
      r.remaining !== 0 && (!r.host || r.host === host) && (!r.method || r.method === method) && pathMatches(r.path, path));
    if (!rule) return null;
    rule.hits++;
    if (rule.remaining !== null) rule.remaining--;
    return rule;
  }

  remove(id) {
    const before = this.rules.length;
    this.rules = this.rules.filter((r) => r.id !== id);
    return this.rules.length < before;
  }

  clear() { this.rules = []; }
}
