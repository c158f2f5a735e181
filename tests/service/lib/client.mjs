// A small client for the service and its control API, trusting the test CA. For tests and harnesses.
import fs from 'node:fs';
import https from 'node:https';

// → {status, headers, body: Buffer, text, json (undefined when not JSON)}
export function httpsRequest(url, { method = 'GET', headers = {}, body, ca, timeoutMs = 15000 } = {}) {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? undefined : Buffer.isBuffer(body) ? body : Buffer.from(typeof body === 'string' ? body : JSON.stringify(body));
    const req = https.request(url, { method, headers: { ...(data ? { 'Content-Length': data.length } : {}), ...headers }, ca, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const buffer = Buffer.concat(chunks);
        const text = buffer.toString('utf8');
        let json;
        try { json = JSON.parse(text); } catch { json = undefined; }
        resolve({ status: res.statusCode, headers: res.headers, body: buffer, text, json });
      });
      res.on('error', reject);
    });
    req.setTimeout(timeoutMs, () => req.destroy(new Error(`timed out: ${method} ${url}`)));
    req.on('error', reject);
    req.end(data);
  });
}

export function serviceClient(info) {
  const ca = fs.readFileSync(info.caCert);
  return {
    ca,
    // JSON request to the origin. token: sends "Authorization: Bearer <token>".
    api(method, path, { body, token, headers = {} } = {}) {
      const h = { ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}), ...headers };
      if (token !== undefined) h.Authorization = `Bearer ${token}`;
      return httpsRequest(`${info.origin}${path}`, { method, headers: h, body, ca });
    },
    get(url, options = {}) {
      return httpsRequest(url, { ...options, ca });
    },
    async control(method, path, body) {
      const res = await fetch(`${info.control}${path}`, {
        method, headers: body !== undefined ? { 'Content-Type': 'application/json' } : {},
        body: body !== undefined ? JSON.stringify(body) : undefined,
      });
      const json = await res.json();
      if (!res.ok) throw new Error(`control ${method} ${path}: ${res.status} ${json.error}`);
      return json;
    },
    async signIn(phone = '13800000000', password = 'velmo-test') {
      return this.control('POST', '/sessions', { phone, password });
    },
  };
}
