// A stand-in service on free ports for one test file, reset before each test.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, beforeEach } from 'node:test';
import { serviceClient } from './client.mjs';
import { startService } from '../server.mjs';

export function useTestService() {
  const handle = { service: undefined, client: undefined };
  before(async () => {
    handle.service = await startService({ stateDir: fs.mkdtempSync(path.join(os.tmpdir(), 'velmo-svc-')), port: 0, controlPort: 0 });
    handle.client = serviceClient(handle.service);
  });
  after(() => handle.service.stop());
  beforeEach(() => handle.client.control('POST', '/reset'));
  return handle;
}
