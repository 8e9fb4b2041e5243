import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import { test } from 'node:test';

import { assertColour, picture } from './support/picture.mjs';
import { attempt, makeDirectory, processesMentioning, sanitized } from './support/quovix.mjs';
import { allowLoopback, renderQuery, startServer, until } from './support/server.mjs';
import { hang, html, serve } from './support/site.mjs';
import { readWarc } from './support/warc.mjs';

const renders = Number(process.env.QUOVIX_ENDURANCE_RENDERS ?? 30);
const isLongTrial = renders >= 1000;

const paragraph = `<p>${'word '.repeat(200)}</p>\n`;
const routes = {
  '/': html('<body style="background:red"><h1>marker</h1>'),
  // 20 MB.
  '/big': html(`<h1>big</h1>${paragraph.repeat(20_000)}`),
  '/hang': hang,
  '/spin': html('<script>while (1);</script>'),
  '/eat': html('<script>const all = []; while (1) all.push(new Array(1e6).fill(Math.random()));</script>'),
};

function assertRedImage(bytes) {
  const file = `${makeDirectory({ image: bytes })}/image`;
  assertColour(picture(file), 100, 200, 'red', 8);
  fs.rmSync(file);
}

const outputs = {
  png: assertRedImage,
  jpg: assertRedImage,
  pdf: (bytes) => assert.match(bytes.toString('latin1'), /^%PDF[^]+%%EOF\s*$/),
  markdown: (bytes) => assert.equal(bytes.toString(), '# marker'),
  har: (bytes) => assert.match(JSON.parse(bytes).log.entries[0].response.content.text, /marker/),
  warc: async (bytes) => assert.ok((await readWarc(bytes)).some(({ payload }) => payload.includes('marker'))),
};

const fromProc = (pid, name, read = (path) => fs.readFileSync(path, 'utf8')) => {
  try {
    return read(`/proc/${pid}/${name}`);
  } catch {
    return [];
  }
};

function family(pid) {
  const threads = fromProc(pid, 'task', fs.readdirSync);
  const children = threads.flatMap((id) => String(fromProc(pid, `task/${id}/children`)).split(' ').filter(Boolean));
  return [pid, ...children.flatMap(family)];
}

/** What the server and its Chromium hold. */
function holdings(server) {
  const pids = family(server.child.pid);
  const sum = (measure) => pids.reduce((total, pid) => total + measure(pid), 0);
  return {
    processes: pids.length,
    descriptors: sum((pid) => fromProc(pid, 'fd', fs.readdirSync).length),
    threads: sum((pid) => fromProc(pid, 'task', fs.readdirSync).length),
    kilobytes: sum((pid) => Number(String(fromProc(pid, 'smaps_rollup')).match(/Pss_Anon:\s+(\d+)/)?.[1] ?? 0)),
  };
}

const residentKilobytes = (pid) => Number(String(fromProc(pid, 'status')).match(/VmRSS:\s+(\d+)/)?.[1] ?? 0);

/**
 * Pages close after their answers are sent, so this waits until the server, asked twice running,
 * has nothing in hand and its figures read the same after either answer. Memory is left out of
 * that: a browser at rest still moves it by a page or two.
 */
async function settledHoldings(server) {
  const counts = ({ processes, descriptors, threads }) => `${processes} ${descriptors} ${threads}`;
  let last;
  await until(async () => {
    const isIdle = (await server.send('/status')).text === '0';
    const now = isIdle ? holdings(server) : undefined;
    const isSettled = Boolean(last && now && counts(last) === counts(now));
    last = now;
    return isSettled;
  });
  return last;
}

test('a server answers every caller through hostile pages and the death of its browser', async (t) => {
  const site = await serve(t, routes);
  const limits = ['--server-max-concurrency', 8, '--server-queue-requests', 8, '--chromium-arg', 'js-flags=--max-old-space-size=128'];
  const server = await startServer(t, [...allowLoopback, ...limits], { timeout: 3_600_000 });
  const small = { browser_width: 320, browser_height: 240 };
  // What is at stake is that every caller is answered, not how fast. A PDF of the 20 MB page alone
  // takes a minute and a half on a busy machine, and eight large renders at once several minutes,
  // so only a render that hangs may reach the deadline of those.
  const patient = { ...small, timeout: 120 };
  const veryPatient = { ...small, timeout: 1200 };

  let kills = 0;
  let lastKillAt = -Infinity;
  const killBrowser = (number) => {
    kills++;
    lastKillAt = number;
    for (const pid of processesMentioning(server.temp)) {
      if (String(fromProc(pid, 'cmdline')).includes('--type=')) continue;
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // The launcher script ends by itself with its child.
      }
    }
  };

  let succeeded = 0;
  const wellBehaved = async (number, path = '/') => {
    const type = Object.keys(outputs)[number % 6];
    const fields = { ...(path === '/' ? patient : veryPatient), output_type: type };
    let answer = await server.get(site.url(path), fields);
    // A kill may take the requests that began before it or just after it, and no others; the large
    // pages come after the kill's renders are all over.
    if (answer.status !== 200 && path === '/' && number - lastKillAt < 16) answer = await server.get(site.url(path), fields);
    assert.equal(answer.status, 200, `${type}: ${answer.text.slice(0, 200)}`);
    if (path === '/') await outputs[type](answer.bytes);
    succeeded++;
  };
  const hostile = (path) => async () => {
    const { status, text } = await server.get(site.url(path), { ...small, timeout: 3 });
    assert.ok(status >= 400, `${path}: ${status} ${text.slice(0, 100)}`);
  };
  // A client that has only ended its sending side is still answered, so this one resets.
  const leaves = async (number) => {
    const target = `/?${renderQuery(site.url(`/hang?${number}`), small)}`;
    const client = net.connect(new URL(server.origin).port, '127.0.0.1').on('error', () => {});
    client.write(`GET ${target} HTTP/1.1\r\nHost: quovix\r\n\r\n`);
    let answered = false;
    client.once('data', () => (answered = true)).once('close', () => (answered = true));
    await until(() => answered || site.requests.some(({ url }) => url === `/hang?${number}`));
    client.resetAndDestroy();
  };
  const kinds = [hostile('/hang'), hostile('/spin'), hostile('/eat'), leaves, ...Array(13).fill(wellBehaved)];

  // The short trial kills the browser once, the long one five times.
  const killEvery = isLongTrial ? renders / 5 : renders;
  let next = 0;
  const runUntil = (end) =>
    Promise.all(Array.from({ length: 8 }, async () => {
      while (next < end) {
        const number = next++;
        if (number % killEvery === killEvery >> 1) killBrowser(number);
        await kinds[number % kinds.length](number);
      }
    }));

  // What the server holds once it has served: its libraries are loaded, its arenas made.
  await wellBehaved(0);
  const resting = residentKilobytes(server.child.pid);
  await runUntil(renders / 5);
  const early = isLongTrial && (await settledHoldings(server));
  await runUntil(renders);
  const isIdle = async () => (await server.send('/status')).text === '0';
  const assertNoFilesLeft = async () => {
    await until(isIdle);
    const files = fs.readdirSync(server.temp, { recursive: true, withFileTypes: true }).filter((entry) => entry.isFile());
    assert.deepEqual(files.map(({ path, name }) => `${path}/${name}`).filter((file) => !/chromium/i.test(file)), []);
  };
  await assertNoFilesLeft();

  if (isLongTrial) {
    const late = await settledHoldings(server);
    t.diagnostic(JSON.stringify({ succeeded, kills, early, late }));
    for (const [what, amount] of Object.entries(late)) assert.ok(amount <= early[what] * 1.1, what);
  }

  // Large pages in each family of outputs, eight at once; what they took must come back at rest.
  await Promise.all(Array.from({ length: 8 }, (_, number) => wellBehaved(number, '/big')));
  await assertNoFilesLeft();
  // A sanitized build keeps freed memory aside, so there the figure says nothing.
  if (sanitized) return;
  const atRest = Date.now();
  let settled = Infinity;
  await until(() => (settled = residentKilobytes(server.child.pid)) <= resting * 1.5 || Date.now() - atRest > 60_000);
  t.diagnostic(JSON.stringify({ resting, settled, seconds: (Date.now() - atRest) / 1000 }));
  assert.ok(settled <= resting * 1.5, `${settled} kB at rest, against ${resting} kB`);
});

test('no family of outputs takes a full disk or a missing directory for success', { concurrency: 3 }, async (t) => {
  const site = await serve(t, routes);
  const families = { png: [], pdf: [], markdown: [], webm: ['--video-duration', 0.2], har: [], warc: [], wacz: [],
    download: [], axtree: [], trace: [], pprof_cpu: [], llm_text: ['--llm-format-model', 'stub'] };
  // The last line gives the system's reason.
  const reasons = { full: /: No space left on device \(os error 28\)\n$/, 'absent/file': /: No such file or directory \(os error 2\)\n$/ };
  const explained = ['png', 'pdf', 'markdown', 'har', 'warc', 'download', 'axtree'];
  await Promise.all(Object.entries(families).map(([type, options]) =>
    t.test(type, async () => {
      // Through a link, so that no writer could ever put a file in the device's place.
      const cwd = makeDirectory();
      fs.symlinkSync('/dev/full', `${cwd}/full`);
      for (const target of ['full', 'absent/file']) {
        const result = await attempt([site.url(), '-t', type, '-f', target, '-x', 320, '-y', 240, ...options], { cwd });
        assert.ok([3, 5, 6, 11].includes(result.code), `${target}: exit ${result.code}\n${result.stderr}`);
        assert.equal(result.stdout, '');
        if (explained.includes(type)) assert.match(result.stderr, reasons[target], target);
      }
      assert.deepEqual(fs.readdirSync(cwd), ['full']);
    })));
});

test('a cache that is killed in mid-store serves no wrong bytes afterwards', async (t) => {
  const payload = Buffer.alloc(64 << 20, 'payload');
  const site = await serve(t, { '/big': (_, response) => response.writeHead(200, { 'content-type': 'application/zip' }).end(payload) });
  const directory = makeDirectory();
  const options = [...allowLoopback, '--server-cache', directory];
  const download = (server) => server.get(site.url('/big'), { output_type: 'download' });

  const doomed = await startServer({ after() {} }, options);
  const watcher = fs.watch(directory, (_, name) => name.startsWith('cache.db') || doomed.child.kill('SIGKILL'));
  await Promise.all([download(doomed).catch(() => {}), doomed.exited]);
  watcher.close();

  const server = await startServer(t, options);
  const digest = (bytes) => createHash('sha256').update(bytes).digest('hex');
  for (let round = 0; round < 2; round++) assert.equal(digest((await download(server)).bytes), digest(payload));
  assert.equal(fs.readdirSync(directory).filter((name) => !name.startsWith('cache.db')).length, 1);
});
