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

// A server certificate from an earlier start is kept while the CA signed it, it covers every host and
// stays valid: test runs in parallel (one network namespace each) then share one certificate, which
// the program under test pins at its start.
function usableServerCert(certFile, keyFile, caFile, hosts) {
  try {
    const cert = new crypto.X509Certificate(fs.readFileSync(certFile));
    const ca = new crypto.X509Certificate(fs.readFileSync(caFile));
    const key = crypto.createPrivateKey(fs.readFileSync(keyFile));
    const names = (cert.subjectAltName ?? '').split(', ');
    const covers = hosts.every((h) => names.includes(net.isIP(h) ? `IP Address:${h}` : `DNS:${h}`));
    return covers && cert.verify(ca.publicKey) && cert.checkPrivateKey(key) && Date.parse(cert.validTo) - Date.now() > 30 * 86400e3;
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
// so is the server certificate while it covers the hosts of this start.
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

  if (!usableServerCert(serverCert, serverKey, caCert, hosts)) makeServerCert(stateDir, caCert, caKey, hosts);

  return {
    caCertFile: caCert,
    caPem: fs.readFileSync(caCert, 'utf8'),
    cert: fs.readFileSync(serverCert, 'utf8'),
    key: fs.readFileSync(serverKey, 'utf8'),
  };
}

// Made under temporary names and renamed into place, so a concurrent reader sees the old pair or the new.
function makeServerCert(stateDir, caCert, caKey, hosts) {
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  const tag = `${process.pid}-${crypto.randomBytes(4).toString('hex')}`;
  const serverCert = path.join(stateDir, `server.pem.${tag}`);
  const serverKey = path.join(stateDir, `server-key.pem.${tag}`);
  const csr = path.join(stateDir, `server.csr.${tag}`);
  const ext = path.join(stateDir, `server.ext.${tag}`);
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
  fs.renameSync(serverKey, path.join(stateDir, 'server-key.pem'));
  fs.renameSync(serverCert, path.join(stateDir, 'server.pem'));
}
