// A gzip-compressed ustar archive built in memory.
import zlib from 'node:zlib';

function octal(value, width) {
  return value.toString(8).padStart(width - 1, '0') + '\0';
}

function header({ name, mode, size, mtime }) {
  const block = Buffer.alloc(512);
  const nameBytes = Buffer.from(name);
  if (nameBytes.length > 100) throw new Error(`archive entry name too long: ${name}`);
  nameBytes.copy(block, 0);
  block.write(octal(mode, 8), 100, 'ascii');
  block.write(octal(0, 8), 108, 'ascii');
  block.write(octal(0, 8), 116, 'ascii');
  block.write(octal(size, 12), 124, 'ascii');
  block.write(octal(mtime, 12), 136, 'ascii');
  block.fill(' ', 148, 156);
  block.write('0', 156, 'ascii');
  block.write('ustar\0', 257, 'ascii');
  block.write('00', 263, 'ascii');
  block.write('root', 265, 'ascii');
  block.write('root', 297, 'ascii');
  let sum = 0;
  for (const byte of block) sum += byte;
  block.write(sum.toString(8).padStart(6, '0') + '\0 ', 148, 'ascii');
  return block;
}

// entries: [{name, data: Buffer|string, mode}]
export function tarGz(entries, mtime = Math.floor(Date.now() / 1000)) {
  const parts = [];
  for (const entry of entries) {
    const data = Buffer.from(entry.data);
    parts.push(header({ name: entry.name, mode: entry.mode ?? 0o644, size: data.length, mtime }));
    parts.push(data);
    const pad = (512 - (data.length % 512)) % 512;
    if (pad) parts.push(Buffer.alloc(pad));
  }
  parts.push(Buffer.alloc(1024));
  return zlib.gzipSync(Buffer.concat(parts));
}
