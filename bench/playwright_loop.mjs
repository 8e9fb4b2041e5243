// The usual way to script a browser, as a render service would: one browser, and for each request a
// new context at 1920x1080, `goto` until load, a screenshot, and close. It runs in a process of its
// own, so that its CPU time and its Chromium's can be counted apart from the bench's. As a program it
// reads lines "ID URL" and answers each with "ID BYTES" once the screenshot is taken; requests may
// overlap.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

import { chromium } from './bare_browser.mjs';

/** Starts the loop; `screenshot(url)` gives the size of the PNG, `pid` is that of its Node. */
export function startPlaywrightLoop() {
  const child = spawn(process.execPath, [fileURLToPath(import.meta.url)], { stdio: ['pipe', 'pipe', 'inherit'] });
  const waiting = new Map();
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    const [id, bytes] = line.split(' ');
    waiting.get(id)(Number(bytes));
    waiting.delete(id);
  });
  const ready = new Promise((resolve) => waiting.set('ready', resolve));
  let lastId = 0;
  const screenshot = async (url) => {
    await ready;
    const id = String(++lastId);
    const answered = new Promise((resolve) => waiting.set(id, resolve));
    child.stdin.write(`${id} ${url}\n`);
    return answered;
  };
  const stop = async () => {
    child.stdin.end();
    await once(child, 'exit');
  };
  return { pid: child.pid, ready, screenshot, stop };
}

// It wants a path where the other sides run a name on PATH.
const onPath = (name) =>
  path.isAbsolute(name)
    ? name
    : process.env.PATH.split(':').map((folder) => path.join(folder, name)).find((file) => fs.existsSync(file));

async function serve() {
  const { chromium: playwright } = await import('playwright-core');
  const browser = await playwright.launch({ executablePath: onPath(chromium) });
  const render = async (url) => {
    const context = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
    const page = await context.newPage();
    await page.goto(url, { waitUntil: 'load' });
    const png = await page.screenshot();
    await context.close();
    return png.length;
  };
  const renders = new Set();
  process.stdout.write('ready 0\n');
  for await (const line of readline.createInterface({ input: process.stdin })) {
    const [id, url] = line.split(' ');
    const done = render(url).then((bytes) => process.stdout.write(`${id} ${bytes}\n`));
    renders.add(done);
    done.finally(() => renders.delete(done));
  }
  await Promise.all(renders);
  await browser.close();
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await serve();
