// Each row is a ratio of medians whose two sides are measured in turn, at 1920x1080 and on Python's
// documentation, served on loopback.
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';

import { capture, makeDirectory, start } from '../tests/e2e/support/quovix.mjs';
import { allowLoopback, startServer } from '../tests/e2e/support/server.mjs';
import { reply, serve, typed } from '../tests/e2e/support/site.mjs';
import { chromium, chromiumFlags, startBareBrowser } from './bare_browser.mjs';
import { startPlaywrightLoop } from './playwright_loop.mjs';

const documentation = '/usr/share/doc/python3/html';
const easyList = '/usr/share/chromium/extensions/ublock-origin/assets/thirdparties/easylist/easylist.txt';
const rounds = 11;
const pause = 500;
const eightAtOnce = ['--server-max-concurrency', 8, '--server-queue-requests', 8];

const types = { '.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript', '.svg': 'image/svg+xml' };
function fromDisk(request, response) {
  const file = path.join(documentation, new URL(request.url, 'http://x').pathname);
  const found = fs.statSync(file, { throwIfNoEntry: false })?.isFile();
  const route = found ? typed(types[path.extname(file)] ?? 'text/plain', fs.readFileSync(file)) : reply(404);
  route(request, response);
}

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
  async crawl({ site, routes }) {
    const crawls = [await crawl(site, routes, 200), await crawl(site, routes, 50)];
    return [
      row('crawl of 200 pages, against 50', crawls.map(({ seconds }) => seconds), 's', '<= 4.4'),
      row('its own peak memory', crawls.map(({ megabytes }) => megabytes), 'MB', '<= 1.5'),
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
  const routes = { '*': fromDisk };
  const site = await serve(scope, routes);
  const page = site.url('/tutorial/introduction.html');
  for (const { work, ...figures } of await benchmark({ scope, site, routes, page })) rows[work] = figures;
  for (const cleanUp of cleanUps) await cleanUp();
}
console.table(rows);
