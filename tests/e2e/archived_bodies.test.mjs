// Bodies that are hard to get out of the browser: unread, huge, endless or cut off.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import { Readable } from 'node:stream';
import test from 'node:test';
import { gzipSync } from 'node:zlib';

import { assertPeakBelow, attempt, capture, makeSmallDisk, measure } from './support/quovix.mjs';
import { allowLoopback, assertAnswer, startServer } from './support/server.mjs';
import { html, reply, serve, typed } from './support/site.mjs';
import { readWarc, sha256 } from './support/warc.mjs';

const film = (size) => Buffer.concat([Buffer.from('\0\0\0\x18ftypmp42\0\0\0\0mp42isom'), randomBytes(size)]);
const sized = (type, body) => reply(200, { 'content-type': type, 'content-length': body.length }, body);
const chunked = typed;

/** The response records of a WARC, by URL. */
async function responses(bytes) {
  const records = (await readWarc(bytes)).filter((record) => record.type === 'response');
  return new Map(records.map((record) => [record.url, record]));
}

function assertWhole(record, body, label) {
  assert.ok(record, `${label} is missing`);
  assert.deepEqual([sha256(record.payload), record.field('WARC-Truncated') ?? null], [sha256(body), null], label);
}

test('a body is archived whole however the page reads it, or else is marked', async (t) => {
  const bodies = {
    '/fetched': randomBytes(300_000),
    '/requested': Buffer.from('\ufeffcafé\0'),
    '/in-worker': Buffer.from('café'.repeat(1000), 'latin1'),
    '/large': randomBytes(20_000_000),
  };
  const broken = randomBytes(20_000_000);
  const site = await serve(t, {
    '/': html(`<body><img src="/broken.png"><script>
      const request = Object.assign(new XMLHttpRequest(), {responseType: 'blob'});
      request.open('GET', '/requested');
      request.send();
      const worker = new Worker('/worker.js');
      Promise.all([
        ...['/fetched', '/large', '/packed', '/cut-off', '/empty'].map((url) => fetch(url).then((r) => r.blob()).catch(() => {})),
        new Promise((done) => (request.onload = done)),
        new Promise((done) => (worker.onmessage = done)),
      ]).then(() => (document.body.id = 'done'));
    </script>`),
    '/worker.js': typed('text/javascript', 'fetch("/in-worker").then((r) => r.blob()).then(postMessage)'),
    '/fetched': chunked('application/octet-stream', bodies['/fetched']),
    '/requested': chunked('text/csv', bodies['/requested']),
    '/in-worker': chunked('text/plain', bodies['/in-worker']),
    '/large': sized('application/octet-stream', bodies['/large']),
    '/broken.png': sized('image/png', broken),
    '/empty': chunked('text/plain', ''),
    '/packed': reply(200, { 'content-type': 'text/plain', 'content-encoding': 'gzip' }, gzipSync('packed')),
    '/cut-off': (_, response) =>
      response.writeHead(200, { 'content-length': 100 }).write('half', () => response.destroy()),
  });
  const result = await capture([site.url(), '--wait-for', 'css:#done', '-f', 'a.warc']);
  const archived = await responses(result.read('a.warc'));
  for (const [path, body] of Object.entries({ ...bodies, '/empty': '' })) {
    assertWhole(archived.get(site.url(path)), body, path);
  }
  assert.equal(archived.get(site.url('/cut-off')).field('WARC-Truncated'), 'unspecified');
  // How much of these Chromium shows depends on timing.
  for (const [path, body] of [['/packed', Buffer.from('packed')], ['/broken.png', broken]]) {
    const record = archived.get(site.url(path));
    assert.ok(record.field('WARC-Truncated') || record.payload.equals(body), path);
  }
});

test('media of any origin and size is archived without passing through memory', async (t) => {
  const films = { '/sized': film(300_000), '/chunked': film(300_000), '/large': film(100_000_000) };
  const route = (prefix) =>
    Object.fromEntries(
      Object.entries(films).map(([path, body]) => [
        path,
        (path === '/chunked' ? chunked : sized)('video/mp4', Buffer.concat([body, Buffer.from(prefix)])),
      ]),
    );
  const other = await serve(t, route('other'), { host: '127.0.0.2' });
  const sources = Object.keys(films).flatMap((path) => [path, other.url(path)]);
  const site = await serve(t, {
    ...route('own'),
    '/': html(sources.map((url) => `<video preload="none" src="${url}"></video>`).join('')),
  });
  const options = ['--crawl-links', '--crawl-media-sources', '--crawl-page-timeout', 0, '--no-timeout'];
  const archiveOf = (url) => measure([url, '-t', 'warc', '--warc-no-gzip', '-f', '-', ...options]);
  const resting = await archiveOf((await serve(t, { '/': html('<title>Rest</title>') })).url());
  const archive = await archiveOf(site.url());
  const archived = await responses(archive.bytes);
  for (const [origin, ending] of [[site, 'own'], [other, 'other']]) {
    for (const [path, body] of Object.entries(films)) {
      assertWhole(archived.get(origin.url(path)), Buffer.concat([body, Buffer.from(ending)]), ending + path);
    }
  }
  // What the rest of the program holds is its own and varies with the build; only what the films
  // add is theirs. Either 100 MB film held whole would take more than this.
  t.diagnostic(`the films added ${archive.peak - resting.peak} kB to ${resting.peak} kB`);
  assertPeakBelow(archive.peak - resting.peak, 40_000);
});

test('a script without an end is given up, and the page is archived', async (t) => {
  function* spaces() {
    for (const piece = Buffer.alloc(1 << 20, ' '); ; ) yield piece;
  }
  const site = await serve(t, {
    '/': html('<title>Survivor</title><script src="/endless.js"></script>'),
    '/endless.js': (_, response) =>
      Readable.from(spaces()).pipe(response.writeHead(200, { 'content-type': 'text/javascript' })),
  });
  const result = await capture([site.url(), '-f', 'a.warc', '--log-level', 'warn']);
  assert.match(result.stderr, /too large to record/);
  const archived = await responses(result.read('a.warc'));
  assert.match(archived.get(site.url()).payload.toString(), /Survivor/);
  assert.equal(archived.get(site.url('/endless.js')).field('WARC-Truncated'), 'unspecified');
});

test('downloads that a page starts count towards what the render may spill', async (t) => {
  const files = ['/a.zip', '/b.zip', '/c.zip'].map((path) => [path, randomBytes(3_000_000)]);
  const site = await serve(t, {
    '/': html(files.map(([path]) => `<iframe src="${path}"></iframe>`).join('')),
    ...Object.fromEntries(
      files.map(([path, body]) => [
        path,
        reply(200, { 'content-type': 'application/zip', 'content-disposition': 'attachment' }, body),
      ]),
    ),
  });
  const result = await capture([site.url(), '-f', 'a.warc', '--archive-spill-max-bytes', 1_000_000]);
  const archived = await responses(result.read('a.warc'));
  for (const [path, body] of files) {
    const { payload, field } = archived.get(site.url(path));
    assert.equal(field('WARC-Truncated'), 'length', path);
    assert.ok(payload.equals(body.subarray(0, payload.length)), path);
  }
  const total = [...archived.values()].reduce((sum, { payload }) => sum + payload.length, 0);
  assert.ok(total <= 1_000_000, `${total} bytes archived`);
  assert.match(archived.get(site.url()).payload.toString(), /iframe/);
});

test('a spill disk that fills up fails the archive, and leaves nothing behind', async (t) => {
  const disk = makeSmallDisk(t, '3m');
  if (!disk) return t.skip('mounting a small file system needs root');
  const site = await serve(t, {
    '/': html('<script src="/big.js"></script>'),
    '/big.js': sized('text/javascript', Buffer.alloc(6_000_000, ' ')),
  });
  for (const type of ['warc', 'har']) {
    const result = await attempt([site.url(), '-f', `a.${type}`], { env: { TMPDIR: disk } });
    assert.equal(result.code, 13, result.stderr);
    assert.match(result.stderr, /disk full while spilling resource/);
    assert.deepEqual([fs.readdirSync(result.cwd), fs.readdirSync(disk)], [[], []], type);
  }
});

test('on a server, no render spills so much that the others fail', async (t) => {
  const disk = makeSmallDisk(t, '8m');
  if (!disk) return t.skip('mounting a small file system needs root');
  let release;
  const released = new Promise((resolve) => (release = resolve));
  const big = randomBytes(2_000_000);
  const site = await serve(t, {
    '/greedy': html(`<script>
      Promise.all([...Array(8).keys()].map((n) => fetch('/big?' + n).then((r) => r.blob())))
        .then(() => fetch('/release')).then(() => (document.body.id = 'done'));
    </script>`),
    '/big': sized('application/octet-stream', big),
    '/release': (_, response) => released.then(() => response.end()),
    '/other': html('<p>other</p><script src="/other.js"></script>'),
    '/other.js': sized('text/javascript', Buffer.alloc(500_000, ' ')),
  });
  const server = await startServer(t, allowLoopback, { env: { TMPDIR: disk } });
  const greedy = server.get(site.url('/greedy'), { output_type: 'warc', wait_for: 'css:#done' });
  await site.requested('/release');

  // The greedy render holds at most a quarter of the disk while it waits.
  assertAnswer(await server.get(site.url('/other'), { browser_width: 200, browser_height: 100 }), 200);
  const other = await server.get(site.url('/other'), { output_type: 'warc' });
  assertAnswer(other, 200);
  assertWhole((await responses(other.bytes)).get(site.url('/other.js')), Buffer.alloc(500_000, ' '), 'other.js');

  release();
  const archived = await greedy;
  assertAnswer(archived, 200);
  const bodies = [...(await responses(archived.bytes)).values()].filter(({ url }) => url.includes('/big?'));
  assert.equal(bodies.length, 8);
  assert.ok(bodies.some((record) => record.field('WARC-Truncated') === 'length'));
  assert.ok(bodies.reduce((total, { payload }) => total + payload.length, 0) <= 2 << 20);
  for (const { payload } of bodies) assert.ok(payload.equals(big.subarray(0, payload.length)));
});
