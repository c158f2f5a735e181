// The control API: plain HTTP on loopback, for tests to steer and inspect the service.
import { sendJson } from './api.mjs';
import { defaultPageOptions } from './pages.mjs';
import { defaultConfig } from './state.mjs';

class BadRequest extends Error {}

function merge(base, patch, defaults, where) {
  if (patch === null || typeof patch !== 'object' || Array.isArray(patch)) throw new BadRequest(`${where} takes a JSON object`);
  const out = { ...base };
  for (const [key, value] of Object.entries(patch)) {
    if (!(key in defaults)) throw new BadRequest(`unknown key ${where}.${key}`);
    out[key] = value;
  }
  return out;
}

function validPlatforms(list) {
  return Array.isArray(list) && list.length > 0 &&
    list.every((p) => p && typeof p === 'object' && ['host', 'platform', 'name'].every((k) => typeof p[k] === 'string'));
}

export function controlHandler(service) {
  const { log, faults, state, updates } = service;

  const routes = {
    'GET /health': () => ({ ok: true }),
    'GET /info': () => service.info,
    'POST /reset': () => { service.reset(); return { ok: true }; },
    'GET /state': () => ({ ...state.snapshot(), update: updates.describe(), pages: service.pageOptions }),

    'GET /requests': async ({ url }) => {
      const filter = Object.fromEntries(['host', 'method', 'path', 'since'].map((k) => [k, url.searchParams.get(k) ?? undefined]));
      const wait = Number(url.searchParams.get('wait') ?? 0);
      if (wait > 0) return log.wait(filter, wait, timeout(url));
      return { requests: log.select(filter), timedOut: false };
    },
    'DELETE /requests': () => { log.clear(); return { ok: true }; },
    'GET /events': async ({ url }) => {
      const name = url.searchParams.get('event');
      const since = url.searchParams.get('since') ?? undefined;
      const pick = (requests) => requests.map((r) => r.body).filter((b) => b && (!name || b.event === name));
      const wait = Number(url.searchParams.get('wait') ?? 0);
      if (wait > 0) {
        const deadline = Date.now() + timeout(url);
        for (;;) {
          const events = pick(log.select({ path: '/v11/log', method: 'POST', since }));
          const left = deadline - Date.now();
          if (events.length >= wait || left <= 0 || log.closed) return { events, timedOut: events.length < wait };
          await log.wait({ path: '/v11/log', since: log.seq }, 1, left);
        }
      }
      return { events: pick(log.select({ path: '/v11/log', method: 'POST', since })), timedOut: false };
    },

    'GET /faults': () => ({ faults: faults.rules }),
    'POST /faults': ({ json }) => {
      try { return faults.add(json); } catch (error) { throw new BadRequest(error.message); }
    },
    'DELETE /faults': () => { faults.clear(); return { ok: true }; },

    'POST /tokens/expire': ({ json }) => ({ expired: state.expireTokens({ token: json.token, refresh: !!json.refresh }) }),
    'POST /sessions': ({ json }) => {
      const pair = state.login(json.phone ?? '13800000000', json.password ?? 'velmo-test');
      if (!pair) throw new BadRequest('unknown account or wrong password');
      return pair;
    },

    'GET /config': () => state.config,
    'POST /config': ({ json }) => {
      const next = merge(state.config, json, defaultConfig, 'config');
      if (![1, 2, 'alternate'].includes(next.fileHost)) throw new BadRequest('fileHost is 1, 2 or "alternate"');
      for (const k of ['accessTokenTtlMs', 'refreshTokenTtlMs', 'refreshGraceMs', 'loginTokenTtlMs'])
        if (!(Number.isFinite(next[k]) && next[k] >= 0)) throw new BadRequest(`${k} is a number of milliseconds`);
      state.config = next;
      return state.config;
    },

    'GET /update': () => updates.describe(),
    'POST /update': ({ json }) => {
      try { updates.set(json); } catch (error) { throw new BadRequest(error.message); }
      return updates.describe();
    },

    'GET /pages': () => service.pageOptions,
    'POST /pages': ({ json }) => {
      const next = { ...service.pageOptions };
      for (const [page, patch] of Object.entries(json)) {
        if (!(page in defaultPageOptions)) throw new BadRequest(`unknown page ${page}`);
        next[page] = merge(next[page], patch, defaultPageOptions[page], page);
      }
      service.pageOptions = next;
      return next;
    },

    'GET /share-platforms': () => ({ platforms: state.platforms }),
    'PUT /share-platforms': ({ json }) => {
      if (!validPlatforms(json.platforms)) throw new BadRequest('platforms is a non-empty list of {host, platform, name}');
      state.platforms = json.platforms;
      return { platforms: state.platforms };
    },
  };

  return async (req, res) => {
    try {
      const chunks = [];
      for await (const chunk of req) chunks.push(chunk);
      const text = Buffer.concat(chunks).toString('utf8');
      const url = new URL(req.url, 'http://control');
      let json = {};
      if (text) {
        try { json = JSON.parse(text); } catch { throw new BadRequest('body is not JSON'); }
      }
      let key = `${req.method} ${url.pathname}`;
      let route = routes[key];
      const faultId = /^\/faults\/(\d+)$/.exec(url.pathname);
      if (!route && req.method === 'DELETE' && faultId) {
        route = () => ({ removed: faults.remove(Number(faultId[1])) });
        key = 'DELETE /faults/:id';
      }
      if (!route) return sendJson(res, 404, { error: `no control route ${key}` });
      sendJson(res, 200, await route({ url, json: json ?? {} }));
    } catch (error) {
      if (error instanceof BadRequest) return sendJson(res, 400, { error: error.message });
      sendJson(res, 500, { error: String(error?.stack ?? error) });
    }
  };
}

function timeout(url) {
  const ms = Number(url.searchParams.get('timeoutMs') ?? 5000);
  return Math.min(Math.max(Number.isFinite(ms) ? ms : 5000, 0), 60000);
}
