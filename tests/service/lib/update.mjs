// Update offers: the release description and its minisign-signed package.
import crypto from 'node:crypto';
import fs from 'node:fs';
import * as minisign from './minisign.mjs';
import { tarGz } from './tarball.mjs';

const semver = /^\d+\.\d+\.\d+(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$/;

export function defaultScript(version) {
  return `#!/bin/sh\n# Velmo desktop ${version} (test package)\necho "velmo-desktop ${version}"\n`;
}

export class UpdateOffers {
  constructor(key, origin) {
    this.key = key;
    this.origin = origin;
    this.otherKey = minisign.generateKey();
    this.offer = null;
  }

  reset() { this.offer = null; }

  // {version: null} withdraws the offer.
  set(input) {
    if (input?.version === null || input?.version === undefined) {
      this.offer = null;
      return null;
    }
    const { version, notes = `Velmo ${input.version}`, pubDate, format = 'flat', algorithm = 'Ed', signWith = 'service', script, programFile } = input;
    if (typeof version !== 'string' || !semver.test(version)) throw new Error('version is a semantic version such as "1.2.0"');
    if (!['flat', 'platforms'].includes(format)) throw new Error('format is "flat" or "platforms"');
    if (!['Ed', 'ED'].includes(algorithm)) throw new Error('algorithm is "Ed" or "ED"');
    if (!['service', 'other-key', 'corrupt'].includes(signWith)) throw new Error('signWith is "service", "other-key" or "corrupt"');
    if (script !== undefined && typeof script !== 'string') throw new Error('script is a text');
    if (programFile !== undefined && (typeof programFile !== 'string' || !fs.existsSync(programFile)))
      throw new Error('programFile is the path of an existing file');
    if (script !== undefined && programFile !== undefined) throw new Error('give script or programFile, not both');
    // A real build as the packaged program, or a script that only prints its version.
    const program = programFile !== undefined ? fs.readFileSync(programFile) : script ?? defaultScript(version);
    const bytes = tarGz([{ name: 'velmo-desktop', data: program, mode: 0o755 }]);
    const file = `velmo-desktop-${version}.tar.gz`;
    let signature = minisign.sign(bytes, signWith === 'other-key' ? this.otherKey : this.key, {
      algorithm, trustedComment: `timestamp:${Math.floor(Date.now() / 1000)}\tfile:${file}`,
    });
    if (signWith === 'corrupt') {
      const lines = signature.split('\n');
      const record = Buffer.from(lines[1], 'base64');
      record[record.length - 1] ^= 0x01;
      lines[1] = record.toString('base64');
      signature = lines.join('\n');
    }
    const token = crypto.randomBytes(6).toString('hex');
    this.offer = {
      version, notes, pubDate: pubDate ?? new Date().toISOString().replace(/\.\d+Z$/, 'Z'), format,
      algorithm, signWith, file, bytes, signature,
      url: `${this.origin}/api/desktop/package/${token}/${file}`, path: `/api/desktop/package/${token}/${file}`,
    };
    return this.describe();
  }

  describe() {
    if (!this.offer) return { version: null };
    const { version, notes, pubDate, format, algorithm, signWith, url } = this.offer;
    return {
      version, notes, pub_date: pubDate, format, algorithm, signWith, url,
      signature: Buffer.from(this.offer.signature).toString('base64'),
      sha256: crypto.createHash('sha256').update(this.offer.bytes).digest('hex'), size: this.offer.bytes.length,
    };
  }

  // The release description for a check from target/arch; null when nothing is offered.
  release(target, arch) {
    if (!this.offer) return null;
    const { version, notes, pubDate, url } = this.offer;
    const signature = Buffer.from(this.offer.signature).toString('base64');
    const base = { version, notes, pub_date: pubDate };
    if (this.offer.format === 'platforms') return { ...base, platforms: { [`${target}-${arch}`]: { url, signature } } };
    return { ...base, url, signature };
  }

  packageAt(path) {
    return this.offer && this.offer.path === path ? this.offer.bytes : null;
  }
}
