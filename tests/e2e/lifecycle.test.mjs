import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';

import { attempt, makeDirectory, processGroupOf, processesMentioning, run, start } from './support/quovix.mjs';
import { hang, html, serve } from './support/site.mjs';
import { readWarc } from './support/warc.mjs';

const routes = {
  '/ok': html('ok'),
  '/hang': hang,
  '/waits': html('<img src="/hang">'),
  '/spin': html('<script>while (1);</script>'),
};

test('a page that never loads, or spins, times out', async (t) => {
  const site = await serve(t, routes);
  for (const path of ['/hang', '/spin']) {
    const result = await run([site.url(path), '-f', 'a.png', '--process-timeout', 2]);
    assert.equal(result.code, 2);
    assert.ok(result.stderr.endsWith('Process timed out\n'), result.stderr);
    assert.deepEqual(fs.readdirSync(result.cwd), []);
  }
});

test('a time-out of 0 or less is none, however long the page takes', async (t) => {
  // The page is ready only after the default time-out of ten seconds has passed.
  const site = await serve(t, {
    '/': html(`<body><script>setTimeout(async () => {
      document.body.append(await (await fetch('/after')).text()); dispatchEvent(new Event('late'));
    }, 11000)</script>`),
    '/after': 'done',
    '/hang': hang,
  });
  // The budget that an archived page is given still holds.
  const budgeted = (option) =>
    run([site.url('/hang'), '-t', 'warc', '-f', 'a.warc', option, '--crawl-page-timeout', 1]);
  const [text, archive, ...limited] = await Promise.all([
    run([site.url(), '--wait-for', 'js:late', '-t', 'txt', '-f', '-', '--process-timeout', 0]),
    run([site.url(), '--wait-for', 'js:late', '-t', 'warc', '-f', 'a.warc', '--process-timeout=-1']),
    budgeted('--process-timeout=0'),
    budgeted('--no-timeout'),
  ]);
  assert.deepEqual([text.code, text.stdout.trim()], [0, 'done'], text.stderr);
  assert.equal(archive.code, 0, archive.stderr);
  const records = await readWarc(archive.read('a.warc'));
  assert.ok(records.some((r) => r.type === 'response' && r.url === site.url('/after')));
  for (const result of limited) {
    assert.equal(result.code, 2, result.stderr);
    assert.ok(result.stderr.endsWith('Process timed out\n'), result.stderr);
  }
});

test('a signal ends the run, and what was finished stays', async (t) => {
  for (const signal of ['SIGTERM', 'SIGINT']) {
    const site = await serve(t, routes);
    const running = start([site.url('/waits'), site.url('/ok'), '-f', 'a.txt', '--no-timeout', '-l', 'info']);
    await Promise.all([site.requested('/hang'), running.logged(/Wrote a-2\.txt/)]);
    running.child.kill('SIGUSR1');
    await running.logged(/--- SIGUSR1 received: backtrace ---\n[^]+--- end backtrace ---/);
    running.child.kill(signal);

    const result = await running.exited;
    assert.equal(result.code, 4);
    assert.deepEqual(fs.readdirSync(result.cwd), ['a-2.txt']);
  }
});

test('a signal while standard input is awaited leaves nothing', async () => {
  const running = start(['-', '-f', 'a.png'], { input: null });
  // A pipe holds far less than this, so once it is written quovix is reading.
  await new Promise((resolve) => running.child.stdin.write(Buffer.alloc(1 << 20, 'x'), resolve));
  running.child.kill('SIGINT');
  assert.equal((await running.exited).code, 4);
});

test('a reader that has left ends the run by SIGPIPE', async (t) => {
  const site = await serve(t, routes);
  const running = start([site.url('/ok'), '-t', 'png', '-f', '-', '--no-timeout', '-q']);
  running.child.stdout.destroy();
  const { signal, stderr } = await running.exited;
  assert.deepEqual([signal, stderr], ['SIGPIPE', '']);
});

test('a lost browser fails the request, and a missing one says what to install', async (t) => {
  const site = await serve(t, routes);
  const running = start([site.url('/waits'), '-f', 'a.png', '--no-timeout']);
  await site.requested('/hang');
  process.kill(-processGroupOf(processesMentioning(running.temp)[0]), 'SIGKILL');
  assert.equal((await running.exited).code, 7);

  const missing = await attempt([site.url('/ok')], { env: { PATH: '/nonexistent', QUOVIX_CHROMIUM: '' } });
  assert.equal(missing.code, 5);
  assert.match(missing.stderr, /chromium-headless-shell[^]*Could not initialize browser system\n$/);

  // FFmpeg is opened while Chromium boots; a copy that cannot be opened fails the run all the same.
  const libraries = makeDirectory({ 'libavcodec.so.59': '' });
  const broken = await attempt([site.url('/ok'), '-f', 'a.pdf'], { env: { LD_LIBRARY_PATH: libraries } });
  assert.equal(broken.code, 5);
  assert.match(broken.stderr, /Error initializing media system: .*libavcodec[^]*Could not initialize media system\n$/);
  assert.ok(!fs.existsSync(broken.path('a.pdf')));
});

test('120 pages in one run give 120 files', async (t) => {
  const site = await serve(t, { '*': (request, response) => response.end(`<p>page ${request.url}.`) });
  const urls = Array.from({ length: 120 }, (_, index) => site.url(`/${index}`));
  const result = await run([...urls, '-f', 'p.html', '--no-timeout', '--status-file', 'status']);
  assert.equal(result.code, 0, result.stderr);
  urls.forEach((_, index) => assert.ok(result.read(`p-${index + 1}.html`).includes(`page /${index}.`)));
  // Pages are set up side by side: the count goes up as each one is, and its URL says which.
  const fetched = [...result.read('status', 'utf8').matchAll(/^Fetching \((\d+)\/120\) (.*)$/gm)];
  assert.deepEqual(fetched.map(([, count]) => Number(count)), urls.map((_, index) => index + 1));
  assert.deepEqual(fetched.map(([, , url]) => url).sort(), [...urls].sort());
});
