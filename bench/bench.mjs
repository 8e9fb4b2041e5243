// Each row is a ratio of medians whose two sides are measured in turn, at 1920x1080 and on Python's
// documentation, served on loopback.
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http2 from 'node:http2';
import net from 'node:net';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';

import { frame, getFields, preface } from '../tests/e2e/support/http2_frames.mjs';
import { attempt, capture, makeDirectory, start } from '../tests/e2e/support/quovix.mjs';
import { allowLoopback, startServer } from '../tests/e2e/support/server.mjs';
import { reply, serve, typed } from '../tests/e2e/support/site.mjs';
import { chromium, chromiumFlags, startBareBrowser } from './bare_browser.mjs';
import { startPlaywrightLoop } from './playwright_loop.mjs';

const documentation = '/usr/share/doc/python3/html';
const longDocumentation = { '/cmake': '/usr/share/doc/cmake-doc/html', '/python': documentation };
const longPages = Number(process.env.QUOVIX_BENCH_LONG_PAGES ?? 2000);
const easyList = '/usr/share/chromium/extensions/ublock-origin/assets/thirdparties/easylist/easylist.txt';
const rounds = 11;
const pause = 500;
const eightAtOnce = ['--server-max-concurrency', 8, '--server-queue-requests', 8];

const types = { '.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript', '.svg': 'image/svg+xml', '.png': 'image/png' };
const fromDisk = (root, prefix = '') => (request, response) => {
  const file = path.join(root, decodeURIComponent(new URL(request.url, 'http://x').pathname).slice(prefix.length));
  const found = fs.statSync(file, { throwIfNoEntry: false })?.isFile();
  const route = found ? typed(types[path.extname(file)] ?? 'text/plain', fs.readFileSync(file)) : reply(404);
  route(request, response);
};

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

async function timed(work) {
  const began = performance.now();
  await work();
  return performance.now() - began;
}

/** The median of what `measure` gives for each side (its milliseconds), after a round that warms all. */
async function inTurn(sides, count = rounds, measure = timed) {
  const figures = sides.map(() => []);
  for (let round = 0; round <= count; round++) {
    for (const [index, side] of sides.entries()) {
      await sleep(pause);
      figures[index].push(await measure(side));
    }
  }
  return figures.map((all) => median(all.slice(1)));
}

const tick = 1000 / Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

/**
 * The milliseconds of CPU that process `root` and all below it have used. A process that has ended
 * counts in its parent once reaped, so what a tree spends stays in the sum while its root lives.
 */
function cpuOfTree(root) {
  const processes = [];
  for (const name of fs.readdirSync('/proc').filter((entry) => /^\d+$/.test(entry))) {
    try {
      // After the command's closing parenthesis: state, parent, ..., then user, system and the
      // children's user and system times at fields 14 to 17.
      const fields = fs.readFileSync(`/proc/${name}/stat`, 'utf8').split(') ').at(-1).split(' ');
      const used = fields.slice(11, 15).reduce((sum, field) => sum + Number(field), 0);
      processes.push({ pid: Number(name), parent: Number(fields[1]), used });
    } catch {
      // It ended meanwhile, and is in its parent's count.
    }
  }
  const tree = new Set([root]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const { pid, parent } of processes) {
      if (!tree.has(parent) || tree.has(pid)) continue;
      tree.add(pid);
      grew = true;
    }
  }
  return tick * processes.filter(({ pid }) => tree.has(pid)).reduce((sum, { used }) => sum + used, 0);
}

/** The CPU that a render costs its side, with what the side does in a pause after it. */
const cpuOf = (pid, render) => async () => {
  const before = cpuOfTree(pid);
  await render();
  await sleep(pause);
  return cpuOfTree(pid) - before;
};

const row = (work, [ours, theirs], unit, goal) => ({
  work,
  quovix: `${ours.toFixed(ours < 10 ? 1 : 0)} ${unit}`,
  against: `${theirs.toFixed(0)} ${unit}`,
  ratio: +(ours / theirs).toPrecision(3),
  goal,
});

async function oneShot(page, extension, flag) {
  const cwd = makeDirectory();
  const bare = () => [...chromiumFlags(), '--window-size=1920,1080', `${flag}=bare.${extension}`, page];
  const times = await inTurn([
    () => capture([page, '-f', `ours.${extension}`], { cwd }),
    () => promisify(execFile)(chromium, bare(), { cwd }),
  ]);
  const sizes = ['ours', 'bare'].map((name) => fs.statSync(`${cwd}/${name}.${extension}`).size / 1000);
  return { times, sizes };
}

async function renderer(scope, page, ...options) {
  const server = await startServer(scope, [...allowLoopback, ...eightAtOnce, ...options]);
  const render = async (url = page) => assert.equal((await server.get(url)).status, 200);
  return Object.assign(render, { pid: server.child.pid });
}

function bareRenderer(scope, page) {
  const browser = startBareBrowser();
  scope.after(browser.stop);
  return () => browser.screenshot(page);
}

async function playwrightRenderer(scope, page) {
  const loop = startPlaywrightLoop();
  scope.after(loop.stop);
  await loop.ready;
  const render = async () => assert.ok((await loop.screenshot(page)) > 0);
  return Object.assign(render, { pid: loop.pid });
}

const eightClients = (render) => () =>
  Promise.all(Array.from({ length: 8 }, async () => {
    for (let i = 0; i < 4; i++) await render();
  }));

/** The seconds that a crawl takes, and the peak memory of quovix itself in megabytes. */
async function crawl(site, routes, count) {
  const pages = fs.readdirSync(`${documentation}/library`).filter((name) => name.endsWith('.html')).slice(0, 200);
  // Every fourth, or all: so both crawls meet pages of the same kind.
  const chosen = pages.filter((_, index) => index % (200 / count) === 0);
  routes['/pages.txt'] = typed('text/plain', chosen.map((name) => site.url(`/library/${name}`)).join('\n'));
  const running = start([site.url('/pages.txt'), '--crawl-url-is-sitemap', 'text', '-f', 'a.wacz', '-l', 'info'], { timeout: 0 });
  let peak = 0;
  const sampler = setInterval(() => {
    const status = fs.existsSync(`/proc/${running.child.pid}`) ? fs.readFileSync(`/proc/${running.child.pid}/status`, 'utf8') : '';
    peak = Math.max(peak, status.match(/VmHWM:\s+(\d+)/)?.[1] ?? 0);
  }, 50);
  const milliseconds = await timed(() => running.exited);
  clearInterval(sampler);
  assert.match(running.stderr(), new RegExp(`produced ${count} page[^]+Wrote a.wacz`));
  return { seconds: milliseconds / 1000, megabytes: peak / 1024 };
}

const kilobytes = (pid, file, field) => {
  try {
    return Number(fs.readFileSync(`/proc/${pid}/${file}`, 'utf8').match(new RegExp(`${field}:\\s+(\\d+)`))?.[1] ?? 0);
  } catch {
    return 0;
  }
};

/** Chromium's name for the work of a process of its own: renderer, network.mojom.NetworkService, … */
function kindOf(pid) {
  try {
    const flags = fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1').split(/[\0 ]/);
    const flag = (name) => flags.find((one) => one.startsWith(`--${name}=`))?.split('=')[1];
    return flag('utility-sub-type') ?? flag('type') ?? 'browser';
  } catch {
    return 'gone';
  }
}

/** Every process below `pid`. */
function descendants(pid) {
  let children = [];
  try {
    for (const thread of fs.readdirSync(`/proc/${pid}/task`))
      children.push(...fs.readFileSync(`/proc/${pid}/task/${thread}/children`, 'utf8').split(' ').filter(Boolean));
  } catch {
    children = [];
  }
  return children.flatMap((child) => [child, ...descendants(child)]);
}

/** The documentation pages of two Debian packages, each tree served under its own prefix. */
function longPageList(site) {
  const under = (prefix) => fs.readdirSync(longDocumentation[prefix], { recursive: true })
    .filter((name) => name.endsWith('.html') && !name.startsWith('_')).sort().map((name) => `${prefix}/${name}`);
  const all = [...under('/cmake'), ...under('/python')].slice(0, longPages);
  assert.equal(all.length, longPages);
  // In an order of their own, the same every time, so that each stretch of the walk holds pages of
  // every kind and size, and memory that grows is not mistaken for pages that are larger.
  let seed = 2000;
  const random = () => (seed = (seed * 48271) % 2147483647) / 2147483647;
  for (let i = all.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [all[i], all[j]] = [all[j], all[i]];
  }
  return all.map((name) => site.url(encodeURI(name)));
}

/**
 * A crawl of `longPages` pages into one WACZ, sampling each second how far it is, quovix's own
 * resident memory and the proportional memory of all of Chromium's processes.
 */
async function longCrawl(scope) {
  const site = await serve(scope, { '*': (request, response) => {
    const [prefix, root] = Object.entries(longDocumentation).find(([name]) => request.url.startsWith(`${name}/`)) ?? [];
    (root ? fromDisk(root, prefix) : reply(404))(request, response);
  } });
  const urls = longPageList(site);
  const listed = new Set(urls.map((url) => new URL(url).pathname));
  const sitemap = await serve(scope, { '/pages.txt': typed('text/plain', urls.join('\n')) });
  const cwd = makeDirectory();
  const running = start([sitemap.url('/pages.txt'), '--crawl-url-is-sitemap', '-f', 'long.wacz', '-l', 'info'], { cwd, timeout: 0 });
  const began = performance.now();
  const samples = [];
  const sampler = setInterval(() => {
    const pid = running.child.pid;
    const pages = new Set(site.requests.map(({ path }) => path).filter((name) => listed.has(name))).size;
    const kinds = {};
    for (const child of descendants(pid)) {
      const kind = kindOf(child);
      kinds[kind] = (kinds[kind] ?? 0) + kilobytes(child, 'smaps_rollup', 'Pss') / 1024;
    }
    const pss = Object.values(kinds).reduce((total, each) => total + each, 0);
    samples.push({ seconds: (performance.now() - began) / 1000, pages, rss: kilobytes(pid, 'status', 'VmRSS') / 1024, pss, ...kinds });
  }, 1000);
  await running.exited;
  clearInterval(sampler);
  const at = (count) => samples.find(({ pages }) => pages >= count);
  // Each page's screenshot passes through memory for a moment, which one sample may or may not
  // catch, so memory is the median of the samples taken while the 20 pages before were walked.
  const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const memoryAt = (count) => {
    const near = samples.filter(({ pages }) => pages >= count - 20 && pages < count);
    return { pages: count, rss: median(near.map(({ rss }) => rss)), pss: median(near.map(({ pss }) => pss)) };
  };
  const quarter = longPages / 4;
  console.table([1, 2, 3, 4].map((part) => at(part * quarter)));
  console.table([1, 2, 3, 4].map((part) => memoryAt(part * quarter)));
  checkWholeArchive(path.join(cwd, 'long.wacz'), urls);
  return { at, memoryAt, quarter };
}

/** Every page once in the pages list, with its title and text, the index sorted, the ZIP sound. */
function checkWholeArchive(file, urls) {
  const unzip = (...args) => execFileSync('unzip', [...args], { maxBuffer: 1 << 30 });
  unzip('-tq', file);
  const pages = unzip('-p', file, 'pages/pages.jsonl').toString().trimEnd().split('\n').slice(1).map((line) => JSON.parse(line));
  assert.deepEqual(pages.map(({ url }) => url).sort(), [...urls].sort());
  const bare = pages.filter(({ title, text }) => !title || !text);
  assert.deepEqual(bare.map(({ url }) => url), [], 'pages without a title or text');
  // By key and time; records of one key and second stay in the order of the file.
  const keys = unzip('-p', file, 'indexes/index.cdx').toString().trimEnd().split('\n').map((line) => line.split(' ', 2).join(' '));
  assert.deepEqual(keys, [...keys].sort());
}

/** Pages that open 300 pop-ups: in a loop, in a loop with no URL, and each opening two more. */
const popUpPages = {
  '/loop': '<script>for (let i = 0; i < 300; i++) open(`/pop-up?${i}`)</script><p>300 pop-ups',
  '/blank': '<script>for (let i = 0; i < 300; i++) open()</script><p>300 pop-ups',
  '/tree': '<script>open("/branch?1")</script><p>300 pop-ups',
  '/branch': (request, response) => {
    const at = Number(new URL(request.url, 'http://x').search.slice(1));
    const next = [2 * at, 2 * at + 1].filter((child) => child <= 300);
    typed('text/html', `<script>${next.map((child) => `open('/branch?${child}');`).join('')}</script><p>${at}`)(request, response);
  },
  '/pop-up': '<p>A pop-up',
};

/**
 * One-shot PNGs of a page of pop-ups, each side as a new user would run it. quovix runs with a
 * time-out that only a hang reaches, so that a slow run is measured and not cut, and the row counts
 * the runs that would have ended within its default one of ten seconds, and those that failed.
 */
async function popUps(site, path) {
  const cwd = makeDirectory();
  const bare = [...chromiumFlags(), '--window-size=1920,1080', '--screenshot=bare.png', site.url(path)];
  const ours = [];
  let failed = 0;
  const times = await inTurn([
    async () => {
      const began = performance.now();
      failed += (await attempt([site.url(path), '-f', 'ours.png'], { cwd })).code === 0 ? 0 : 1;
      ours.push(performance.now() - began);
    },
    () => promisify(execFile)(chromium, bare, { cwd }),
  ], 5);
  const inTime = ours.filter((time) => time < 10_000).length;
  const counts = { 'within 10 s': `${inTime} of ${ours.length}`, failed: `${failed} of ${ours.length}` };
  return { ...row(`300 pop-ups ${path.slice(1)}, one-shot PNG`, times, 'ms', '<= 1.3'), ...counts };
}

/**
 * The milliseconds until `session` has an answer to a POST of `size` blanks, which / reads whole,
 * declaring its length when `declared`.
 */
function upload(session, size, end = true, declared = false) {
  const began = performance.now();
  const head = { ':method': 'POST', ':path': '/', 'content-type': 'application/json', ...(declared && { 'content-length': size }) };
  const stream = session.request(head, { endStream: false });
  const answered = new Promise((resolve, reject) => {
    stream.on('response', () => resolve(performance.now() - began)).on('error', reject).resume();
  });
  if (end) stream.end(Buffer.alloc(size, ' '));
  else stream.write(Buffer.alloc(size, ' '));
  return answered;
}

const h2session = (origin) => http2.connect(origin, { maxSessionMemory: 1000 }).on('error', () => {});

/** The milliseconds until `count` uploads of 1.9 MiB on one connection are all answered. */
async function uploadsAtOnce(origin, count, declared = false) {
  const session = h2session(origin);
  const times = await Promise.all(Array.from({ length: count }, () => upload(session, 1_992_294, true, declared)));
  session.destroy();
  return Math.max(...times);
}

/**
 * Connections that have sent part of a request head, as many as `count()` asks for once
 * `topUp()` is awaited. Each waits to be closed: its head is late after ten seconds, or another
 * takes its place. All are closed when `scope` ends.
 */
function partialConnections(scope, port) {
  const open = new Set();
  scope.after(() => open.forEach((socket) => socket.destroy()));
  const connect = () => {
    const socket = net.connect(port, '127.0.0.1').on('error', () => {});
    socket.resume().write('GET /sta');
    open.add(socket);
    socket.on('close', () => open.delete(socket));
    return new Promise((resolve) => socket.once('connect', resolve).once('close', resolve));
  };
  const topUp = async (count) => {
    while (open.size < count) await connect();
  };
  return { connect, topUp };
}

/**
 * Connections that ask for `streams` answers each to GET `path` and take none of them (a window
 * of 0), until `every` passes and each stream is given one byte of window. Closed when `scope` ends.
 */
function stalledConnections(scope, port, count, streams, path, every) {
  const sockets = [];
  const fields = getFields(path);
  const windowZero = Buffer.from([0, 4, 0, 0, 0, 0]);
  const one = Buffer.from([0, 0, 0, 1]);
  for (let i = 0; i < count; i++) {
    const socket = net.connect(port, '127.0.0.1').on('error', () => {}).resume();
    const frames = [preface, frame(4, 0, 0, windowZero)];
    for (let id = 1; id < 2 * streams; id += 2) frames.push(frame(1, 5, id, fields));
    socket.write(Buffer.concat(frames));
    sockets.push(socket);
  }
  const trickle = setInterval(() => {
    for (const socket of sockets) {
      const frames = [];
      for (let id = 1; id < 2 * streams; id += 2) frames.push(frame(8, 0, id, one));
      socket.write(Buffer.concat(frames));
    }
  }, every);
  scope.after(() => {
    clearInterval(trickle);
    sockets.forEach((socket) => socket.destroy());
  });
}

/** The median and the most of what `measure` gives, in `rounds` rounds after one that warms. */
async function spread(measure, count = rounds) {
  const times = [];
  for (let round = 0; round <= count; round++) {
    await sleep(pause);
    times.push(await measure());
  }
  return { median: median(times.slice(1)), most: Math.max(...times.slice(1)) };
}

const spreadRow = (work, { median: middle, most }, goal) => ({
  work, quovix: `${middle.toFixed(0)} ms`, against: `at most ${most.toFixed(0)} ms`, ratio: null, goal,
});

/** The milliseconds of a GET of /status over HTTP/2 on a new connection. */
async function h2status(origin) {
  const session = h2session(origin);
  const began = performance.now();
  const stream = session.request({ ':path': '/status' });
  await new Promise((resolve, reject) => stream.on('response', resolve).on('error', reject).resume());
  session.destroy();
  return performance.now() - began;
}

/**
 * The milliseconds until a POST of 1.9 MiB of blanks on a new connection is answered, sent at
 * `rate` bytes a second or as fast as it is given room; throws when it is reset.
 */
async function timedUpload(origin, rate = Infinity, headers = {}) {
  const session = h2session(origin);
  const began = performance.now();
  const stream = session.request({ ':method': 'POST', ':path': '/', 'content-type': 'application/json', ...headers }, { endStream: false });
  const answered = new Promise((resolve, reject) => {
    stream.on('response', (fields) => resolve(fields[':status'])).on('error', reject).on('close', () => reject(new Error(`reset ${stream.rstCode}`))).resume();
  });
  const size = 1_992_294;
  if (rate === Infinity) {
    stream.end(Buffer.alloc(size, ' '));
  } else {
    const piece = Math.round(rate / 10);
    for (let sent = 0; sent < size; sent += piece) {
      const last = sent + piece >= size;
      const part = Buffer.alloc(Math.min(piece, size - sent), ' ');
      if (last) stream.end(part);
      else stream.write(part);
      await sleep(100);
    }
  }
  try {
    assert.equal(await answered, 400);
  } finally {
    session.destroy();
  }
  return performance.now() - began;
}

const benchmarks = {
  async png({ page }) {
    const { times, sizes } = await oneShot(page, 'png', '--screenshot');
    return [row('one-shot PNG', times, 'ms', '<= 1.05'), row('its size', sizes, 'kB', '<= 1.25')];
  },
  async pdf({ page }) {
    return [row('one-shot PDF', (await oneShot(page, 'pdf', '--print-to-pdf')).times, 'ms', '<= 1.10')];
  },
  async server({ scope, page }) {
    const sides = [await renderer(scope, page), bareRenderer(scope, page), await playwrightRenderer(scope, page)];
    const [ours, bare, playwright] = await inTurn(sides);
    const cpu = await inTurn([sides[0], sides[2]].map((render) => cpuOf(render.pid, render)), rounds, (side) => side());
    const perMinute = (await inTurn(sides.map(eightClients), 3)).map((time) => (32 * 60_000) / time);
    return [
      row('server, one client', [ours, bare], 'ms', '<= 1.0'),
      row('server, one client, against Playwright', [ours, playwright], 'ms', '<= 0.9'),
      row('CPU per warm render, against Playwright', cpu, 'ms', '<= 0.85'),
      row('server, eight clients', [perMinute[0], perMinute[1]], '/min', '>= 0.9'),
      row('server, eight clients, against Playwright', [perMinute[0], perMinute[2]], '/min', '>= 1.15'),
    ];
  },
  async cache({ scope, page }) {
    const render = await renderer(scope, page, '--server-cache', '--server-cache-ttl', 3600);
    let fresh = 0;
    return [row('cache hit, against a miss', await inTurn([render, () => render(`${page}?${++fresh}`)]), 'ms', '<= 0.01')];
  },
  async adblock({ scope, page }) {
    // The engine on its own: how much of the list it understands, and what loading and a check cost.
    const engine = path.join(path.dirname(process.env.QUOVIX ?? 'build/release/quovix'), 'bench/adblock_engine_bench');
    console.error((await promisify(execFile)(engine, [easyList])).stdout.trimEnd());
    const sides = [await renderer(scope, page, '--adblock-rules', easyList), await renderer(scope, page)];
    return [row('server with EasyList, against none', await inTurn(sides), 'ms', '<= 1.15')];
  },
  async uploads({ scope }) {
    const server = await startServer(scope, []);
    const rows = [];
    const four = () => uploadsAtOnce(server.origin, 4);
    for (const declared of [false, true])
      for (const count of [6, 12, 32])
        rows.push(row(`HTTP/2: ${count} uploads of 1.9 MiB on one connection${declared ? ', length declared' : ''}, against 4`,
          await inTurn([() => uploadsAtOnce(server.origin, count, declared), four], 5, (side) => side()), 'ms', `<= ${count / 2}`));
    // Nine connections that hold four bodies each and never end them.
    const holders = Array.from({ length: 9 }, () => h2session(server.origin));
    scope.after(() => holders.forEach((session) => session.destroy()));
    for (const session of holders) for (let i = 0; i < 4; i++) upload(session, 1_992_294, false).catch(() => {});
    await sleep(2000);
    const newcomer = async () => {
      const session = h2session(server.origin);
      const time = await upload(session, 200 * 1024);
      session.destroy();
      return time;
    };
    const alone = await startServer(scope, []);
    const unhindered = async () => {
      const session = h2session(alone.origin);
      const time = await upload(session, 200 * 1024);
      session.destroy();
      return time;
    };
    rows.push(row('HTTP/2: 200 KiB beside 36 held bodies of 1.9 MiB, against none', await inTurn([newcomer, unhindered], rounds, (side) => side()), 'ms', 'quovix < 3000 ms'));
    for (const session of holders) session.destroy();

    // Thirty connections with two bodies each that never end, sent as fast as they are given
    // room, more than the server holds; and on another connection the server's oldest body,
    // whose head has come and then nothing, or none.
    for (const empty of [true, false]) {
      const held = await startServer(scope, []);
      const fillers = [];
      scope.after(() => fillers.forEach((session) => session.destroy()));
      if (empty) {
        const session = h2session(held.origin);
        fillers.push(session);
        session.request({ ':method': 'POST', ':path': '/', 'content-type': 'application/json' }, { endStream: false }).on('error', () => {});
        await sleep(200);
      }
      for (let i = 0; i < 30; i++) {
        const session = h2session(held.origin);
        fillers.push(session);
        // Each is answered once it passes the bound of a body, and another takes its place.
        const fill = () => upload(session, 8 * 1024 * 1024, false).then(fill, () => {});
        for (let j = 0; j < 2; j++) fill();
      }
      await sleep(3000);
      const which = empty ? 'with' : 'without';
      rows.push(spreadRow(`HTTP/2: 1.9 MiB at full speed beside 60 bodies that never end, ${which} an empty one`, await spread(() => timedUpload(held.origin), 5), 'quovix < 10000 ms'));
      rows.push(spreadRow(`HTTP/2: 1.9 MiB at 200 kB/s beside them, ${which} an empty one`, await spread(() => timedUpload(held.origin, 200_000), 2), 'answered, not reset'));
    }

    // The same, save that each body stops for good once every one begun before it has ended.
    const stopping = await startServer(scope, []);
    const open = [];
    let filling = true;
    scope.after(() => (filling = false));
    const fill = (session) => {
      const stream = session.request({ ':method': 'POST', ':path': '/', 'content-type': 'application/json' }, { endStream: false });
      open.push(stream);
      stream.on('error', () => {}).on('close', () => {
        open.splice(open.indexOf(stream), 1);
        if (filling && !session.destroyed) fill(session);
      }).resume();
      const chunk = Buffer.alloc(16 * 1024, ' ');
      const next = () => open[0] !== stream && !stream.closed && stream.write(chunk, next);
      next();
    };
    const stoppers = Array.from({ length: 30 }, () => h2session(stopping.origin));
    scope.after(() => stoppers.forEach((session) => session.destroy()));
    for (const session of stoppers) for (let j = 0; j < 2; j++) fill(session);
    await sleep(3000);
    rows.push(spreadRow('HTTP/2: 1.9 MiB at full speed beside 60 bodies that stop once they are the oldest', await spread(() => timedUpload(stopping.origin), 5), 'quovix < 10000 ms'));
    filling = false;
    for (const session of stoppers) session.destroy();

    // Connections whose bodies each send the room that a stream has at first and then nothing:
    // twenty of 99 bodies, and a crowd of 600 of four, which holds the allowance with the window
    // that each may have in flight past it. Each round on a server of its own, as the newcomer's
    // wait lets them go.
    for (const [connections, bodies] of [[20, 99], [600, 4]]) {
      const stalled = async () => {
        const server = await startServer(scope, []);
        const sessions = Array.from({ length: connections }, () => h2session(server.origin));
        let givenUp = false;
        for (const session of sessions)
          for (let i = 0; i < bodies; i++) {
            const stream = session.request({ ':method': 'POST', ':path': '/', 'content-type': 'application/json', 'content-length': 4_000_000 }, { endStream: false });
            stream.on('error', () => {}).on('response', (fields) => (givenUp ||= fields[':status'] === 408)).resume();
            stream.write(Buffer.alloc(32 * 1024, ' '));
          }
        while (!givenUp) await sleep(20);
        const time = await timedUpload(server.origin);
        for (const session of sessions) session.destroy();
        await server.stop();
        return time;
      };
      rows.push(spreadRow(`HTTP/2: 1.9 MiB at full speed beside ${connections} connections of ${bodies} bodies that send their first room and stop`, await spread(stalled, 3), 'quovix < 10000 ms'));
    }

    // Four connections whose oldest bodies come just fast enough to keep a turn, with nine more
    // behind each, beside eight connections of bodies that stop short of their end, more than the
    // server holds; each round on a server of its own.
    for (const [pace, piece, every] of [['16 KiB every 900 ms', 16 * 1024, 900], ['128 KiB a second', 32 * 1024, 250]]) {
      const turnHolders = async () => {
        const server = await startServer(scope, []);
        const post = (session, first) => {
          const stream = session.request({ ':method': 'POST', ':path': '/', 'content-type': 'application/json', 'content-length': 2_000_000 }, { endStream: false });
          const body = { stream, sent: first, ended: false };
          stream.on('error', () => {}).on('close', () => (body.ended = true)).resume();
          stream.write(Buffer.alloc(first, ' '));
          return body;
        };
        const tricklers = Array.from({ length: 4 }, () => h2session(server.origin));
        const bodies = tricklers.map((session) => Array.from({ length: 10 }, () => post(session, 32 * 1024)));
        await sleep(200);
        const pacing = setInterval(() => {
          for (const own of bodies) {
            // What room withheld has kept back is not sent in a burst once room comes.
            if (own.some(({ stream, ended }) => !ended && stream.writableLength > 0)) continue;
            const body = own.find(({ ended, sent }) => !ended && sent < 2_000_000);
            if (!body) continue;
            const count = Math.min(piece, 2_000_000 - body.sent);
            body.sent += count;
            if (body.sent < 2_000_000) body.stream.write(Buffer.alloc(count, ' '));
            else body.stream.end(Buffer.alloc(count, ' '));
          }
        }, every);
        const fillers = Array.from({ length: 8 }, () => h2session(server.origin));
        for (const session of fillers) for (let i = 0; i < 5; i++) post(session, 1_900_000);
        // Once the server is near its bound, however much of that the turns sent.
        const all = [...tricklers, ...fillers];
        while (all.reduce((sum, session) => sum + (session.socket?.bytesWritten ?? 0), 0) < 31 * 1024 * 1024) await sleep(20);
        const time = await timedUpload(server.origin);
        clearInterval(pacing);
        for (const session of [...tricklers, ...fillers]) session.destroy();
        await server.stop();
        return time;
      };
      rows.push(spreadRow(`HTTP/2: 1.9 MiB at full speed beside 4 connections whose bodies come at ${pace}`, await spread(turnHolders, 2), 'quovix < 20000 ms'));
    }
    return rows;
  },
  async answers({ scope }) {
    // Eighty connections of a stranger, each asking twenty times for a query that is answered
    // 400 with it echoed, about 65 kB, and taking none but a byte of each every 30 s.
    const token = ['--server-token-auth', 't0ken'];
    const crowded = await startServer(scope, token);
    const empty = await startServer(scope, token);
    stalledConnections(scope, +new URL(crowded.origin).port, 80, 20, `/?wait_for=${'z'.repeat(65_000)}`, 30_000);
    await sleep(3000);
    const auth = { authorization: 'Bearer t0ken' };
    return [
      spreadRow('HTTP/2: /status beside the ~50 of 80 stalled connections held just under the bound', await spread(() => h2status(crowded.origin)), 'quovix < 1000 ms'),
      spreadRow('HTTP/2: the same with no one else', await spread(() => h2status(empty.origin)), ''),
      spreadRow('HTTP/2: a 1.9 MiB upload beside them', await spread(() => timedUpload(crowded.origin, Infinity, auth), 5), 'quovix < 5000 ms'),
    ];
  },
  async flood({ scope }) {
    const bound = 4500;
    const status = (server) => async () => assert.equal((await server.send('/status')).status, 200);
    const crowded = await startServer(scope, ['--server-max-connections', bound]);
    const empty = await startServer(scope, ['--server-max-connections', bound]);
    const partial = partialConnections(scope, +new URL(crowded.origin).port);
    const behindThem = async () => {
      await partial.topUp(bound);
      return timed(status(crowded));
    };
    const behind = await inTurn([behindThem, () => timed(status(empty))], rounds, (side) => side());

    // A thousand new partial connections a second, each taking the place of an older one.
    const flooded = await startServer(scope, ['--server-max-connections', bound]);
    const flood = partialConnections(scope, +new URL(flooded.origin).port);
    let flooding = true;
    const running = (async () => {
      for (let sent = 0, began = performance.now(); flooding; sent++) {
        flood.connect();
        const due = began + sent;
        if (due > performance.now()) await sleep(due - performance.now());
      }
    })();
    await sleep(6000);
    const underFlood = await inTurn([status(flooded), status(empty)], rounds, timed);
    flooding = false;
    await running;

    // Three hundred connections of a hundred streams each, whose answers wait for window, given
    // one byte of it for each stream every second: 30,000 frames a second.
    const frames = await startServer(scope, ['--server-max-connections', bound]);
    stalledConnections(scope, +new URL(frames.origin).port, 300, 100, `/?wait_for=${'z'.repeat(2000)}`, 1000);
    await sleep(3000);
    return [
      row(`/status behind ${bound} partial connections, against none`, behind, 'ms', 'quovix < 1000 ms'),
      row('/status under 1,000 new partial connections a second, against none', underFlood, 'ms', 'quovix < 200 ms'),
      spreadRow('/status over HTTP/1.1 under 30,000 frames of a byte of window a second', await spread(() => timed(status(frames))), 'median < 200 ms, at most 1000 ms'),
      spreadRow('/status over HTTP/2 under them', await spread(() => h2status(frames.origin)), 'median < 200 ms, at most 1000 ms'),
    ];
  },
  async popups({ scope }) {
    const site = await serve(scope, popUpPages);
    return [await popUps(site, '/loop'), await popUps(site, '/blank'), await popUps(site, '/tree')];
  },
  async crawl({ scope, site, routes }) {
    const crawls = [await crawl(site, routes, 200), await crawl(site, routes, 50)];
    const { at, memoryAt, quarter } = await longCrawl(scope);
    const [early, late] = [memoryAt(quarter), memoryAt(4 * quarter)];
    const time = (from, to) => at(to).seconds - at(from).seconds;
    return [
      row('crawl of 200 pages, against 50', crawls.map(({ seconds }) => seconds), 's', '<= 4.4'),
      row('its own peak memory', crawls.map(({ megabytes }) => megabytes), 'MB', '<= 1.5'),
      row(`long crawl: quovix's memory at ${4 * quarter} pages, against ${quarter}`, [late.rss, early.rss], 'MB', '<= 1.2'),
      row(`Chromium's memory at ${4 * quarter} pages, against ${quarter}`, [late.pss, early.pss], 'MB', '<= 1.2'),
      row(`time of the last ${quarter} pages, against pages ${quarter} to ${2 * quarter}`,
        [time(3 * quarter, 4 * quarter), time(quarter, 2 * quarter)], 's', '<= 1.2'),
    ];
  },
};

const words = process.argv.slice(2);
const rows = {};
for (const [name, benchmark] of Object.entries(benchmarks)) {
  if (words.length > 0 && !words.includes(name)) continue;
  console.error(`Measuring ${name}`);
  const cleanUps = [];
  const scope = { after: (cleanUp) => cleanUps.unshift(cleanUp) };
  const routes = { '*': fromDisk(documentation) };
  const site = await serve(scope, routes);
  const page = site.url('/tutorial/introduction.html');
  for (const { work, ...figures } of await benchmark({ scope, site, routes, page })) rows[work] = figures;
  for (const cleanUp of cleanUps) await cleanUp();
}
console.table(rows);
