// Saving a downloaded document with `save_downloaded_file`. The wire format is the JSON array of
// numbers, but the call's text is written straight from the bytes, chunk by chunk, into ASCII
// buffers: no `number[]` of millions of elements and no JSON.stringify over it. The chunks go over
// the bridge as pieces of the message, never joined into one text.
import { invokeJsonText } from "./bridge";
import type { SavedFile } from "./commands";

// About 0.9 Mi characters of text a chunk: each piece is sent as it stands.
const CHUNK_BYTES = 1 << 18;
// "0," … "255," as up to four ASCII codes packed little-endian, and their lengths.
const CODES = new Uint32Array(256);
const LENGTHS = new Uint8Array(256);
for (let byte = 0; byte < 256; byte++) {
  const text = `${byte},`;
  LENGTHS[byte] = text.length;
  for (let i = 0; i < text.length; i++) CODES[byte] |= text.charCodeAt(i) << (8 * i);
}
const latin1 = new TextDecoder("latin1");

/** The JSON text of `bytes` as an array of numbers, as parts to be joined. */
export function byteListJsonParts(bytes: Uint8Array, chunkBytes = CHUNK_BYTES): string[] {
  const parts = ["["];
  // Each number is written as four bytes at once, of which the next number overwrites the spare.
  const buffer = new Uint8Array(Math.min(bytes.length, chunkBytes) * 4 + 4);
  const view = new DataView(buffer.buffer);
  for (let start = 0; start < bytes.length; start += chunkBytes) {
    const end = Math.min(start + chunkBytes, bytes.length);
    let at = 0;
    for (let i = start; i < end; i++) {
      const byte = bytes[i];
      view.setUint32(at, CODES[byte], true);
      at += LENGTHS[byte];
    }
    if (end === bytes.length) at--; // no comma after the last number
    parts.push(latin1.decode(buffer.subarray(0, at)));
  }
  parts.push("]");
  return parts;
}

export function saveDownloadedFile({
  fileName,
  bytes,
  downloadDir,
}: {
  fileName: string;
  bytes: Uint8Array;
  downloadDir?: string | null;
}): Promise<SavedFile> {
  return invokeJsonText<SavedFile>("save_downloaded_file", [
    `{"fileName":${JSON.stringify(fileName)},"bytes":`,
    ...byteListJsonParts(bytes),
    `,"downloadDir":${JSON.stringify(downloadDir ?? null)}}`,
  ]);
}
