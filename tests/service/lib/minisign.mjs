// Minisign keys and signatures with node's Ed25519.
//   public key file:  "untrusted comment: minisign public key <KEYID>\n" + base64("Ed" | keyid | pk) + "\n"
//   signature file:   untrusted comment, base64(alg | keyid | sig), "trusted comment: ...",
//                     base64(sign(sig | trusted comment)); alg "Ed" signs the data, "ED" its BLAKE2b-512.
import crypto from 'node:crypto';
import fs from 'node:fs';

export function generateKey() {
  const { privateKey } = crypto.generateKeyPairSync('ed25519');
  return { keyId: crypto.randomBytes(8), privateKey };
}

// The key id is stored little-endian and printed as the hex of the 64-bit number.
function keyIdHex(keyId) {
  return Buffer.from(keyId).reverse().toString('hex').toUpperCase();
}

function rawPublicKey(privateKey) {
  const jwk = crypto.createPublicKey(privateKey).export({ format: 'jwk' });
  return Buffer.from(jwk.x, 'base64url');
}

export function publicKeyText({ keyId, privateKey }) {
  const record = Buffer.concat([Buffer.from('Ed'), keyId, rawPublicKey(privateKey)]);
  return `untrusted comment: minisign public key ${keyIdHex(keyId)}\n${record.toString('base64')}\n`;
}

export function sign(data, { keyId, privateKey }, { algorithm = 'Ed', trustedComment } = {}) {
  if (algorithm !== 'Ed' && algorithm !== 'ED') throw new Error(`unknown signature algorithm ${algorithm}`);
  const message = algorithm === 'ED' ? crypto.createHash('blake2b512').update(data).digest() : data;
  const signature = crypto.sign(null, message, privateKey);
  const comment = trustedComment ?? `timestamp:${Math.floor(Date.now() / 1000)}`;
  const global = crypto.sign(null, Buffer.concat([signature, Buffer.from(comment)]), privateKey);
  const record = Buffer.concat([Buffer.from(algorithm), keyId, signature]);
  return (
    `untrusted comment: signature from velmo test secret key\n${record.toString('base64')}\n` +
    `trusted comment: ${comment}\n${global.toString('base64')}\n`
  );
}

// Full check as a verifier does it: key id, signature over the data, global signature.
export function verify(data, signatureText, pubkeyText) {
  const pubLine = pubkeyText.split('\n')[1] ?? '';
  const pub = Buffer.from(pubLine, 'base64');
  if (pub.length !== 42 || pub.subarray(0, 2).toString() !== 'Ed') return false;
  const lines = signatureText.split('\n');
  const record = Buffer.from(lines[1] ?? '', 'base64');
  if (record.length !== 74) return false;
  const algorithm = record.subarray(0, 2).toString();
  if (algorithm !== 'Ed' && algorithm !== 'ED') return false;
  if (!record.subarray(2, 10).equals(pub.subarray(2, 10))) return false;
  const key = crypto.createPublicKey({
    key: { kty: 'OKP', crv: 'Ed25519', x: pub.subarray(10).toString('base64url') },
    format: 'jwk',
  });
  const sig = record.subarray(10);
  const message = algorithm === 'ED' ? crypto.createHash('blake2b512').update(data).digest() : data;
  if (!crypto.verify(null, message, key, sig)) return false;
  const prefix = 'trusted comment: ';
  if (!(lines[2] ?? '').startsWith(prefix)) return false;
  const comment = lines[2].slice(prefix.length);
  const global = Buffer.from(lines[3] ?? '', 'base64');
  return crypto.verify(null, Buffer.concat([sig, Buffer.from(comment)]), key, global);
}

// Keeps the signing key in the state folder so that a program built against its public key keeps
// accepting packages across restarts of the service.
export function loadOrCreateKey(file) {
  if (fs.existsSync(file)) {
    try {
      const stored = JSON.parse(fs.readFileSync(file, 'utf8'));
      const keyId = Buffer.from(stored.keyId, 'hex');
      const privateKey = crypto.createPrivateKey(stored.privateKey);
      if (keyId.length === 8 && privateKey.asymmetricKeyType === 'ed25519') return { keyId, privateKey };
    } catch {
      // unreadable: replaced below
    }
  }
  const key = generateKey();
  const stored = {
    keyId: key.keyId.toString('hex'),
    privateKey: key.privateKey.export({ format: 'pem', type: 'pkcs8' }),
  };
  fs.writeFileSync(file, JSON.stringify(stored, null, 2) + '\n', { mode: 0o600 });
  return key;
}
