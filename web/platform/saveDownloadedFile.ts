// Saving a downloaded document with `save_downloaded_file`. The wire format is the JSON array of
// numbers, but the call's text is written straight from the bytes, chunk by chunk, into ASCII
// buffers: no `number[]` of millions of elements and no JSON.stringify over it.
import { invokeJsonText } from "./bridge";
import type { SavedFile } from "./commands";

const CHUNK_BYTES = 1 << 20;
const COMMA = 44;
const ZERO = 48;
const latin1 = new TextDecoder("latin1");

/** The JSON text of `bytes` as an array of numbers, as parts to be joined. */
export function byteListJsonParts(bytes: Uint8Array, chunkBytes = CHUNK_BYTES): string[] {
  const parts = ["["];
  // At most three digits and a comma per byte.
  const buffer = new Uint8Array(Math.min(bytes.length, chunkBytes) * 4);
  for (let start = 0; start < bytes.length; start += chunkBytes) {
    const end = Math.min(start + chunkBytes, bytes.length);
    let out = 0;
    for (let i = start; i < end; i++) {
      const byte = bytes[i];
      if (byte >= 100) {
        const tens = (byte / 10) | 0;
        buffer[out++] = ZERO + ((tens / 10) | 0);
        buffer[out++] = ZERO + (tens % 10);
        buffer[out++] = ZERO + (byte - tens * 10);
      } else if (byte >= 10) {
        const tens = (byte / 10) | 0;
        buffer[out++] = ZERO + tens;
        buffer[out++] = ZERO + (byte - tens * 10);
      } else {
        buffer[out++] = ZERO + byte;
      }
      buffer[out++] = COMMA;
    }
    if (end === bytes.length) out--; // no comma after the last number
    parts.push(latin1.decode(buffer.subarray(0, out)));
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
  const args = [
    `{"fileName":${JSON.stringify(fileName)},"bytes":`,
    ...byteListJsonParts(bytes),
    `,"downloadDir":${JSON.stringify(downloadDir ?? null)}}`,
  ];
  return invokeJsonText<SavedFile>("save_downloaded_file", args);
}
