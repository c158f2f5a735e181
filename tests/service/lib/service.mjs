// Starts the origin, the two file hosts and the control API.
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import path from 'node:path';
import { envelope, fileHostHandler, originHandler, sendJson, unauthorized } from './api.mjs';
import { prepareCertificates } from './certs.mjs';
import { controlHandler } from './control.mjs';
import * as minisign from './minisign.mjs';
import { defaultPageOptions } from './pages.mjs';
import { Faults, RequestLog } from './recorder.mjs';
import { ServiceState } from './state.mjs';
import { UpdateOffers } from './update.mjs';

export const defaults = {
  origin: 'https://127.0.0.1:47443',
  fileHosts: ['https://127.0.0.2:47443', 'https://127.0.0.3:47443'],
};

const bodyLimit = 32 * 1024 * 1024;

function parseHost(text, what) {
  let url;
  try { url = new URL(text); } catch { throw new Error(`${what} is not a URL: ${text}`); }
  if (url.protocol !== 'https:' || url.pathname !== '/' || url.search || url.hash || url.username)
    throw new Error(`${what} must be an https origin without path: ${text}`);
  return { hostname: url.hostname.replace(/^\[|\]$/g, ''), port: url.port === '' ? 443 : Number(url.port) };
}

const originText = ({ hostname, port }) => `https://${hostname.includes(':') ? `[${hostname}]` : hostname}${port === 443 ? '' : `:${port}`}`;

function listen(server, port, host) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => { server.off('error', reject); resolve(server.address().port); });
  });
}

// options: stateDir (required), origin, fileHosts, port (overrides the port of all three; 0 picks
// free ports), controlPort (default: origin port + 1, or a free port when the port is 0),
// caCertPath (default stateDir/ca.pem), initOnly (make keys and certificates, listen on nothing).
export async function startService(options = {}) {
  if (!options.stateDir) throw new Error('stateDir is required');
  const stateDir = path.resolve(options.stateDir);
  fs.mkdirSync(stateDir, { recursive: true });

  const hosts = [
    parseHost(options.origin ?? defaults.origin, 'origin'),
    ...(options.fileHosts ?? defaults.fileHosts).map((h, i) => parseHost(h, `file host ${i + 1}`)),
  ];
  if (hosts.length !== 3) throw new Error('two file hosts are needed');
  if (options.port !== undefined) {
    const port = Number(options.port);
    if (!Number.isInteger(port) || port < 0 || port > 65535) throw new Error(`bad port ${options.port}`);
    for (const h of hosts) h.port = port;
  }

  const certs = prepareCertificates(stateDir, hosts.map((h) => h.hostname));
  const caCert = path.resolve(options.caCertPath ?? path.join(stateDir, 'ca.pem'));
  if (caCert !== certs.caCertFile) fs.writeFileSync(caCert, certs.caPem);
  const key = minisign.loadOrCreateKey(path.join(stateDir, 'updater-key.json'));
  const pubkeyText = minisign.publicKeyText(key);
  fs.writeFileSync(path.join(stateDir, 'updater.pub'), pubkeyText);
  const updaterPubkey = Buffer.from(pubkeyText).toString('base64');

  const controlPort = options.controlPort !== undefined ? Number(options.controlPort) : hosts[0].port === 0 ? 0 : hosts[0].port + 1;

  if (options.initOnly) {
    return {
      origin: originText(hosts[0]), fileHosts: hosts.slice(1).map(originText), caCert,
      control: `http://127.0.0.1:${controlPort}`, updaterPubkey, stop: async () => {},
    };
  }

  const service = {
    log: new RequestLog(),
    faults: new Faults(),
    pageOptions: structuredClone(defaultPageOptions),
    timers: new Set(),
  };
  let stopped = false;
  const sleep = (ms) => new Promise((resolve) => {
    const entry = { resolve };
    entry.timer = setTimeout(() => { service.timers.delete(entry); resolve(); }, ms);
    service.timers.add(entry);
  });

  const roles = ['origin', 'file1', 'file2'];
  const handlers = [
    () => originHandler(service),
    () => fileHostHandler(service, 0),
    () => fileHostHandler(service, 1),
  ];
  const servers = [];
  const bases = [];

  const wrap = (index) => {
    const role = roles[index];
    let inner = null;
    return async (req, res) => {
      inner ??= handlers[index]();
      try {
        const chunks = [];
        let size = 0;
        for await (const chunk of req) {
          size += chunk.length;
          if (size > bodyLimit) { sendJson(res, 413, envelope(false, 413, '请求体过大')); return; }
          chunks.push(chunk);
        }
        const body = Buffer.concat(chunks);
        const url = new URL(req.url, bases[index]);
        const entry = service.log.add({ host: role, method: req.method, url, headers: { ...req.headers }, body });
        res.on('finish', () => { entry.status = res.statusCode; });
        const fault = service.faults.take(role, req.method, url.pathname);
        if (fault) {
          entry.fault = fault.id;
          if (fault.delayMs) await sleep(fault.delayMs);
          if (stopped) return;
          if (fault.drop) { req.socket.destroy(); return; }
          if (fault.raw !== undefined) {
            res.writeHead(fault.status ?? 200, { 'Content-Type': fault.contentType ?? 'text/html; charset=utf-8' });
            return res.end(fault.raw);
          }
          if (fault.body !== undefined) return sendJson(res, fault.status ?? 200, fault.body);
          if (fault.status !== undefined) {
            if (fault.status === 204 || fault.status === 304) { res.writeHead(fault.status); return res.end(); }
            return sendJson(res, fault.status, fault.status === 401 ? unauthorized : envelope(false, fault.status, `服务暂时不可用（${fault.status}）`));
          }
        }
        await inner({ req, res, url, body, bodyText: body.toString('utf8'), entry });
      } catch (error) {
        process.stderr.write(`[service] ${req.method} ${req.url}: ${error?.stack ?? error}\n`);
        if (!res.headersSent) sendJson(res, 500, envelope(false, 500, '服务内部错误'));
        else res.destroy();
      }
    };
  };

  try {
    for (let i = 0; i < 3; i++) {
      const server = https.createServer({ key: certs.key, cert: certs.cert }, wrap(i));
      servers.push(server);
      hosts[i].port = await listen(server, hosts[i].port, hosts[i].hostname);
      bases.push(originText(hosts[i]));
    }
  } catch (error) {
    for (const s of servers) s.close();
    throw error;
  }

  const origin = bases[0];
  const fileHosts = bases.slice(1);
  service.state = new ServiceState({ origin, fileHosts });
  service.updates = new UpdateOffers(key, origin);
  service.reset = () => {
    service.state.reset();
    service.log.clear();
    service.faults.clear();
    service.updates.reset();
    service.pageOptions = structuredClone(defaultPageOptions);
  };

  const control = http.createServer(controlHandler(service));
  let actualControlPort;
  try {
    actualControlPort = await listen(control, controlPort, '127.0.0.1');
  } catch (error) {
    for (const s of servers) s.close();
    throw error;
  }
  servers.push(control);

  const info = { origin, fileHosts, caCert, control: `http://127.0.0.1:${actualControlPort}`, updaterPubkey };
  service.info = info;

  const stop = async () => {
    if (stopped) return;
    stopped = true;
    for (const entry of service.timers) { clearTimeout(entry.timer); entry.resolve(); }
    service.log.close();
    await Promise.all(servers.map((s) => new Promise((resolve) => { s.close(() => resolve()); s.closeAllConnections(); })));
  };
  return { ...info, stop };
}
