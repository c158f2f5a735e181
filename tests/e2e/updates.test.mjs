// Updates in the real program against the stand-in's update endpoint: the check at start and its
// lines, the pill from the event and from the pending version, refused installs that leave the
// installed program as it was, and an install that replaces the program and restarts it.
import { describe, it, after, before } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { spawnSync } from "node:child_process";
import { copyFileSync, chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp } from "./lib/app.mjs";
import { binary, cleanupMark, findProgramPid, onCleanup, startDisplay, startProcess, stopAll, waitFor } from "./lib/harness.mjs";
import { startService } from "./lib/service.mjs";

after(stopAll);

const checkFailed = /^\[updater\] 检查更新失败（端点未配置或网络错误）: /;
const upToDate = /^\[updater\] 当前已是最新版本$/;
const checkPath = (version) => `/api/desktop/update/linux/x86_64/${version}`;
const pillTitle = (version) => `发现新版本 v${version}，点击更新`;

let display;
before(async () => {
  display = await startDisplay();
});

/** The pill's class, text and title; null while there is none. */
const readPill = (session) =>
  session.execute(`const pill = document.querySelector(".win-header__actions .cv-update-pill");
    return pill && {className: pill.className, text: pill.textContent, title: pill.title, label: pill.getAttribute("aria-label"),
                    disabled: pill.disabled, first: pill === pill.parentElement.firstElementChild};`);
const readError = (session) => session.execute(`return document.querySelector(".cv-update-error")?.textContent ?? null;`);

async function ok(session, cmd, args) {
  const reply = await session.invoke(cmd, args);
  assert.equal(reply.ok, true, `${cmd}: ${reply.error}`);
  return reply.value;
}

const lines = (session, pattern, since = 0) => session.stderrLines.slice(since).filter((line) => pattern.test(line));
const sha256 = (path) => createHash("sha256").update(readFileSync(path)).digest("hex");

describe("without a reachable endpoint", () => {
  it("logs the failed check and carries on", async () => {
    const mark = cleanupMark();
    const app = await startApp({ display });
    const line = await app.session.waitForStderr(checkFailed, { timeout: 20000 });
    assert.match(line, /127\.0\.0\.1/, "the error's text names what failed");
    assert.equal(await ok(app.session, "get_app_version"), "1.0.0");
    assert.equal(await ok(app.session, "get_pending_update"), null);
    assert.equal(await readPill(app.session), null);
    await stopAll(mark);
  });
});

describe("against the stand-in's update endpoint", () => {
  let service;
  before(async () => {
    service = await startService();
  });

  for (const [what, offer] of [["no release (204)", null], ["a release of the same version", "1.0.0"]]) {
    it(`${what} is no update: one line, no pill, nothing pending`, async () => {
      const mark = cleanupMark();
      await service.reset();
      if (offer) await service.control("POST", "/update", { version: offer });
      const app = await startApp({ display });
      await app.session.waitForStderr(upToDate, { timeout: 20000 });
      const [check] = await service.requests({ path: checkPath("1.0.0"), wait: 1 });
      assert.equal(check.headers.accept, "application/json");
      // A page that asks now sees what an event would have brought.
      assert.equal(await ok(app.session, "get_pending_update"), null);
      assert.equal(await readPill(app.session), null);
      assert.equal(lines(app.session, /^\[updater\]/).length, 1, lines(app.session, /^\[updater\]/).join("\n"));
      await stopAll(mark);
    });
  }

  it("a newer release is stored, logged and shown, also to a page that loads after it was found", async () => {
    const mark = cleanupMark();
    await service.reset();
    await service.control("POST", "/update", { version: "1.2.0" });
    // The answer comes late, so the panel has subscribed by then and hears the event.
    await service.control("POST", "/faults", { path: checkPath("1.0.0"), delayMs: 1500, times: 1 });
    const app = await startApp({ display });
    await app.session.waitForStderr(/^\[updater\] 发现新版本: v1\.2\.0，等待用户确认安装$/, { timeout: 20000 });
    const pill = await waitFor("the update pill", () => readPill(app.session));
    assert.deepEqual(pill, {
      className: "cv-update-pill",
      text: "新版本",
      title: pillTitle("1.2.0"),
      label: pillTitle("1.2.0"),
      disabled: false,
      first: true,
    });
    assert.equal(await ok(app.session, "get_pending_update"), "1.2.0");

    // A fresh page finds the release only through the pending version.
    await app.session.execute("location.reload()");
    await waitFor("the reloaded panel", () => app.session.execute("return document.getElementById('root')?.childElementCount > 0"));
    const again = await waitFor("the update pill after a reload", () => readPill(app.session));
    assert.equal(again.title, pillTitle("1.2.0"));
    assert.equal(lines(app.session, /^\[updater\] 发现新版本/).length, 1);
    await stopAll(mark);
  });

  it("checks and installs waiting on a stalled endpoint hold up no credential-store read", async () => {
    const mark = cleanupMark();
    await service.reset();
    await service.control("POST", "/update", { version: "1.2.0" });
    await service.control("POST", "/faults", { path: checkPath("1.0.0"), delayMs: 600000 });
    const app = await startApp({ display });
    await service.requests({ path: checkPath("1.0.0"), wait: 1, timeoutMs: 20000 });
    // Three installs asked for at once, without waiting for their answers.
    await app.session.execute(`for (let i = 1; i <= 3; i++)
      document.dispatchEvent(new CustomEvent("velmo:call", { detail: JSON.stringify({ id: -i, cmd: "install_update", args: {} }) }));`);
    await service.requests({ path: checkPath("1.0.0"), wait: 2, timeoutMs: 20000 });
    let timer;
    const reply = await Promise.race([
      app.session.invoke("keyring|get", { name: "access_token" }),
      new Promise((resolve) => (timer = setTimeout(() => resolve({ ok: false, error: "no answer in 20 s" }), 20000))),
    ]);
    clearTimeout(timer);
    assert.equal(reply.ok, true, reply.error);
    assert.equal(reply.value, null);
    await stopAll(mark);
  });

  describe("installing from the pill", () => {
    let folder, program, app, originalHash, nextBuild;

    before(async () => {
      ({ folder, program, originalHash, nextBuild } = installedCopy("velmo-install-"));
      // Left by an install that a quit cut short: gone once the program runs again.
      writeFileSync(join(folder, "velmo-desktop.update-Xq3Zk9"), "half a program");

      await service.reset();
      await service.control("POST", "/update", { version: "1.2.0" });
      app = await startApp({ display, program });
      await waitFor("the update pill", () => readPill(app.session), { timeout: 20000 });
    });

    // Each refusal: the call's own text, then the pill's fixed message, and the program untouched.
    const refusals = [
      ["a package signed with another key", { signWith: "other-key" }, "the update was signed with another key"],
      ["a damaged signature", { signWith: "corrupt" }, "the update's signature does not match its package"],
      ["a download answering 404", { fault: true }, "Download request failed with status: 404"],
      ["a release withdrawn since the check", { withdraw: true }, "当前已是最新版本"],
    ];
    for (const [what, setup, text] of refusals) {
      it(`${what} is refused and changes nothing`, async () => {
        await service.control("DELETE", "/faults");
        await service.control("POST", "/update", setup.withdraw ? { version: null } : { version: "1.2.0", signWith: setup.signWith });
        if (setup.fault) await service.control("POST", "/faults", { path: "/api/desktop/package/*", status: 404 });

        const reply = await app.session.invoke("install_update");
        assert.deepEqual(reply, { id: reply.id, ok: false, error: text });

        await service.control("DELETE", "/requests");
        await app.session.click(await app.session.find(".cv-update-pill"));
        await service.requests({ path: setup.withdraw ? checkPath("1.0.0") : "/api/desktop/package/*", wait: 1 });
        await waitFor("the install error", async () => (await readError(app.session)) === "更新下载失败，请稍后重试");
        const pill = await waitFor("the pill to be clickable again", async () => {
          const state = await readPill(app.session);
          return state && !state.disabled && state;
        });
        assert.equal(pill.text, "新版本");
        assert.equal(pill.className, "cv-update-pill");
        assert.equal(sha256(program), originalHash);
        assert.deepEqual(readdirSync(folder), ["velmo-desktop"], "nothing written beside the program");
        assert.equal(await ok(app.session, "get_pending_update"), "1.2.0");
      });
    }

    it("a signed release replaces the program, which restarts from the same path as the new version", async () => {
      await service.control("DELETE", "/faults");
      await service.control("POST", "/update", { version: "1.2.0", programFile: nextBuild, algorithm: "ED" });
      const oldPid = await app.pid();
      const args = readFileSync(`/proc/${oldPid}/cmdline`, "utf8");
      await service.control("DELETE", "/requests");
      const since = app.session.stderrMark();

      await app.session.click(await app.session.find(".cv-update-pill"));
      const [event] = await service.events({ event: "desktop_update_install", wait: 1 });
      assert.equal(event.properties.version, "1.2.0");
      await app.session.waitForStderr(/^\[updater\] 用户确认安装新版本: v1\.2\.0$/, { since, timeout: 20000 });
      const oldDescriptors = openObjects(oldPid);
      await app.session.waitForStderr(/^\[updater\] 新版本 v1\.2\.0 已安装，准备重启$/, { since, timeout: 30000 });

      const newPid = await restarted(app, oldPid, program);
      assert.equal(readFileSync(`/proc/${newPid}/cmdline`, "utf8"), args, "started with the same arguments");
      assert.equal(sha256(program), sha256(nextBuild));
      assert.deepEqual(readdirSync(folder), ["velmo-desktop"]);

      // The new build asks for updates as 1.2.0 (its standard error went with the driver's session);
      // the only check as 1.0.0 was the install's own.
      const asked = await service.requests({ path: checkPath("1.2.0"), wait: 1, timeoutMs: 20000 });
      assert.equal(asked.length, 1, "the restarted program asks as 1.2.0");
      assert.equal((await service.requests({ path: checkPath("1.0.0") })).length, 1);
      // Of the old process's connections and pipes, none beyond the standard streams lives on.
      const inherited = [...openObjects(newPid, 3)].filter((object) => oldDescriptors.has(object));
      assert.deepEqual(inherited, []);

      // It holds the single-instance guard: another launch hands over and ends at once.
      const second = startProcess(program, [], { env: app.env });
      assert.deepEqual(await second.exited, { code: 0, signal: null });
      assert.equal(findProgramPid(app.folders), newPid);
    });
  });

  // A system-wide install: the program's folder is read-only for the program (a read-only bind mount
  // in a mount namespace of its own), and a stand-in pkexec on its PATH records its arguments, then
  // refuses, or grants by running the command where the folder is writable (this test's namespace).
  describe("installing where the program's folder is not writable", { skip: process.getuid() !== 0 && "needs root" }, () => {
    const notWritableLine = "程序所在的文件夹不可写，无法安装更新";
    let folder, program, app, originalHash, nextBuild, stand;

    before(async () => {
      ({ folder, program, originalHash, nextBuild } = installedCopy("velmo-system-"));

      stand = mkdtempSync(join(tmpdir(), "velmo-pkexec-"));
      onCleanup(() => rmSync(stand, { recursive: true, force: true }));
      mkdirSync(join(stand, "bin"));
      writeFileSync(join(stand, "answer"), "refuse");
      writeFileSync(join(stand, "pkexec"), `#!/bin/sh
printf '%s\\n' "$@" >> '${stand}/arguments'
[ "$(cat '${stand}/answer')" = grant ] || exit 126
exec nsenter --mount=/proc/${process.pid}/ns/mnt -- "$@"
`);
      chmodSync(join(stand, "pkexec"), 0o755);
      const readOnly = join(stand, "read-only-install");
      writeFileSync(readOnly, `#!/bin/sh
exec unshare -m sh -c 'mount --bind -o ro "$0" "$0" && exec "$@"' '${folder}' '${program}' "$@"
`);
      chmodSync(readOnly, 0o755);

      await service.reset();
      await service.control("POST", "/update", { version: "1.2.0" });
      app = await startApp({ display, program: readOnly, env: { PATH: `${join(stand, "bin")}:${process.env.PATH}` } });
      await waitFor("the update pill", () => readPill(app.session), { timeout: 20000 });
    });

    const pkexecIn = (present) =>
      present ? copyFileSync(join(stand, "pkexec"), join(stand, "bin/pkexec")) : rmSync(join(stand, "bin/pkexec"), { force: true });
    const calls = () => (existsSync(join(stand, "arguments")) ? readFileSync(join(stand, "arguments"), "utf8") : "");

    for (const [what, present] of [["refused", true], ["missing", false]]) {
      it(`with pkexec ${what} the error line says the folder is not writable, and nothing changes`, async () => {
        pkexecIn(present);
        rmSync(join(stand, "arguments"), { force: true });
        const reply = await app.session.invoke("install_update");
        assert.deepEqual(reply, { id: reply.id, ok: false, error: `程序所在的文件夹不可写: ${folder}` });
        // Only the installed program and one fixed argument reach the administrator's command line.
        assert.equal(calls(), present ? `${program}\n--install-update\n` : "");

        await service.control("DELETE", "/requests");
        await app.session.click(await app.session.find(".cv-update-pill"));
        await service.requests({ path: "/api/desktop/package/*", wait: 1 });
        await waitFor("the install error", async () => (await readError(app.session)) === notWritableLine);
        assert.equal(sha256(program), originalHash);
        assert.deepEqual(readdirSync(folder), ["velmo-desktop"], "nothing written beside the program");
      });
    }

    it("with pkexec granting, the administrator's step replaces the program, which restarts as the new version", async () => {
      pkexecIn(true);
      rmSync(join(stand, "arguments"), { force: true });
      writeFileSync(join(stand, "answer"), "grant");
      await service.control("POST", "/update", { version: "1.2.0", programFile: nextBuild, algorithm: "ED" });
      const oldPid = await app.pid();
      const since = app.session.stderrMark();
      await app.session.click(await app.session.find(".cv-update-pill"));
      await app.session.waitForStderr(/^\[updater\] 新版本 v1\.2\.0 已安装，准备重启$/, { since, timeout: 30000 });
      assert.equal(calls(), `${program}\n--install-update\n`);
      assert.equal(sha256(program), sha256(nextBuild));
      assert.deepEqual(readdirSync(folder), ["velmo-desktop"]);

      const newPid = await restarted(app, oldPid, program);
      await service.requests({ path: checkPath("1.2.0"), wait: 1, timeoutMs: 20000 });
    });
  });
});

/** The sockets and pipes that descriptors of `pid` from `from` on refer to. */
function openObjects(pid, from = 0) {
  const objects = new Set();
  let names = [];
  try {
    names = readdirSync(`/proc/${pid}/fd`);
  } catch {
    return objects;
  }
  for (const name of names) {
    if (Number(name) < from) continue;
    try {
      const target = readlinkSync(`/proc/${pid}/fd/${name}`);
      if (/^(socket|pipe):\[/.test(target)) objects.add(target);
    } catch {
      // closed meanwhile
    }
  }
  return objects;
}

/**
 * The program as a user would have it: a copy in a folder of its own, and a build of version 1.2.0
 * beside that folder. → {folder, program, originalHash, nextBuild}
 */
function installedCopy(prefix) {
  const folder = mkdtempSync(join(tmpdir(), prefix));
  onCleanup(() => rmSync(folder, { recursive: true, force: true }));
  const program = join(folder, "velmo-desktop");
  copyFileSync(binary, program);
  chmodSync(program, 0o755);
  return { folder, program, originalHash: sha256(program), nextBuild: buildReportingVersion(`${folder}-next`, "1.2.0") };
}

/** Waits for the process `oldPid` to end and its successor to run `program`. → the new pid */
async function restarted(app, oldPid, program) {
  await waitFor("the old process to end", () => !isRunning(oldPid), { timeout: 15000 });
  const newPid = await waitFor("the new process", () => {
    const pid = findProgramPid(app.folders);
    return pid !== undefined && pid !== oldPid && pid;
  }, { timeout: 15000 });
  onCleanup(() => process.kill(newPid, "SIGKILL"));
  assert.equal(readlinkSync(`/proc/${newPid}/exe`), program);
  return newPid;
}

function isRunning(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}

/**
 * A real build of the program that reports `version`: a copy of this build without its debug
 * sections, whose version section (the one place that holds the version text) says `version`.
 */
function buildReportingVersion(path, version) {
  const section = `${path}.version`;
  const text = Buffer.alloc(16);
  text.write(version, "latin1");
  writeFileSync(section, text);
  onCleanup(() => rmSync(path, { force: true }));
  onCleanup(() => rmSync(section, { force: true }));
  const patched = spawnSync("objcopy", ["--strip-debug", "--update-section", `.velmo_version=${section}`, binary, path]);
  assert.equal(patched.status, 0, patched.stderr?.toString());
  const dump = spawnSync("objdump", ["-s", "-j", ".velmo_version", path]).stdout.toString();
  assert.match(dump, new RegExp(version.replaceAll(".", "\\.")), "the version section was rewritten");
  chmodSync(path, 0o755);
  assert.ok(existsSync(path));
  return path;
}
