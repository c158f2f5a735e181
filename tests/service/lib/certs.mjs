// Test certificate authority and the loopback server certificate, made with the openssl CLI.
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

function openssl(args, cwd) {
  execFileSync('openssl', args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
}

function usableCa(certFile, keyFile) {
  try {
    const cert = new crypto.X509Certificate(fs.readFileSync(certFile));
    const key = crypto.createPrivateKey(fs.readFileSync(keyFile));
    const validTo = Date.parse(cert.validTo);
    return cert.ca && cert.checkPrivateKey(key) && validTo - Date.now() > 30 * 86400e3;
  } catch {
    return false;
  }
}

function subjectAltNames(hosts) {
  return [...new Set(hosts)]
    .map((host) => {
      if (net.isIP(host)) return `IP:${host}`;
      if (!/^[a-z0-9]([a-z0-9.-]*[a-z0-9])?$/i.test(host)) throw new Error(`not a host name: ${host}`);
      return `DNS:${host}`;
    })
    .join(',');
}

// The CA is kept when it is still good, so a trust set up for it stays valid across restarts;
// the server certificate is made afresh for the hosts of this start.
export function prepareCertificates(stateDir, hosts) {
  const caCert = path.join(stateDir, 'ca.pem');
  const caKey = path.join(stateDir, 'ca-key.pem');
  const serverCert = path.join(stateDir, 'server.pem');
  const serverKey = path.join(stateDir, 'server-key.pem');
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];

  if (!usableCa(caCert, caKey)) {
    const serial = crypto.randomBytes(12).toString('hex');
    openssl(
      [
        'req', '-x509', ...ec, '-keyout', caKey, '-out', caCert, '-days', '3650', '-sha256',
        '-set_serial', `0x${serial}`, '-subj', '/O=Velmo tests/CN=Velmo Test CA',
        '-addext', 'basicConstraints=critical,CA:TRUE',
        '-addext', 'keyUsage=critical,keyCertSign,cRLSign',
        '-addext', 'subjectKeyIdentifier=hash',
      ],
      stateDir,
    );
  }
  fs.chmodSync(caKey, 0o600);

  const csr = path.join(stateDir, 'server.csr');
  const ext = path.join(stateDir, 'server.ext');
  fs.writeFileSync(
    ext,
    [
      'basicConstraints=critical,CA:FALSE',
      'keyUsage=critical,digitalSignature,keyEncipherment',
      'extendedKeyUsage=serverAuth',
      `subjectAltName=${subjectAltNames(hosts)}`,
      'subjectKeyIdentifier=hash',
      'authorityKeyIdentifier=keyid',
      '',
    ].join('\n'),
  );
  openssl(['req', '-new', ...ec, '-keyout', serverKey, '-out', csr, '-subj', `/O=Velmo tests/CN=${hosts[0]}`], stateDir);
  openssl(
    [
      'x509', '-req', '-in', csr, '-CA', caCert, '-CAkey', caKey, '-out', serverCert, '-days', '397', '-sha256',
      '-set_serial', `0x${crypto.randomBytes(12).toString('hex')}`, '-extfile', ext,
    ],
    stateDir,
  );
  fs.rmSync(csr);
  fs.rmSync(ext);
  fs.chmodSync(serverKey, 0o600);

  return {
    caCertFile: caCert,
    caPem: fs.readFileSync(caCert, 'utf8'),
    cert: fs.readFileSync(serverCert, 'utf8'),
    key: fs.readFileSync(serverKey, 'utf8'),
  };
}
