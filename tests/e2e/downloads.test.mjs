import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import fs from 'node:fs';
import { Readable } from 'node:stream';
import test from 'node:test';
import { gzipSync } from 'node:zlib';

import { assertPeakBelow, attempt, capture, makeDirectory, makeSmallDisk, measure } from './support/quovix.mjs';
import { html, redirect, reply, serve, typed } from './support/site.mjs';
import { readWarc, sha256 } from './support/warc.mjs';

const bytes = randomBytes(300_000);
const latin1 = Buffer.from('<meta charset="iso-8859-1"><p>café', 'latin1');
const attachment = reply(
  200,
  { 'content-type': 'application/zip', 'content-disposition': 'attachment; filename="../x"' },
  bytes,
);

test('a download is the exact bytes, named for their type', async (t) => {
  const site = await serve(t, {
    '/attachment': attachment,
    '/pdf': typed('application/pdf', bytes),
    '/gzip': reply(200, { 'content-type': 'text/plain', 'content-encoding': 'gzip' }, gzipSync(latin1)),
    '/latin1': typed('text/html', latin1),
    '/empty': typed('application/x-unheard-of', ''),
    '/moved': redirect('/pdf'),
    '/leads-on': html('<script>location = "/attachment"</script>'),
    '/embeds': html('<iframe src="/pdf"></iframe>'),
  });
  const cases = [
    [site.url('/attachment'), 'zip', bytes],
    [site.url('/moved'), 'pdf', bytes],
    [site.url('/gzip'), 'txt', latin1],
    [site.url('/latin1'), 'html', latin1],
    [site.url('/empty'), 'bin', ''],
    [site.url('/leads-on'), 'zip', bytes],
    [site.url('/embeds'), 'html', html('<iframe src="/pdf"></iframe>')],
    [`${makeDirectory({ 'local.png': bytes })}/local.png`, 'png', bytes],
  ];
  for (const [url, extension, expected] of cases) {
    const result = await capture([url, '-t', 'download']);
    const [name, ...others] = fs.readdirSync(result.cwd);
    assert.deepEqual([name.split('.').pop(), others], [extension, []], url);
    assert.equal(sha256(result.read(name)), sha256(expected), url);
  }
});

test('a chosen name is kept, and a sidecar holds the download too', async (t) => {
  const site = await serve(t, { '/': attachment });
  const result = await capture([site.url(), '-t', 'download', '-f', 'a.dat', '--warc', 'a.warc']);
  const response = (await readWarc(result.read('a.warc'))).find((r) => r.type === 'response');
  assert.equal(sha256(result.read('a.dat')), sha256(bytes));
  assert.equal(response.field('WARC-Payload-Digest'), sha256(bytes));
});

test('the file asked for is never cut to what a render may spill', async (t) => {
  const page = Buffer.from(`<p>${'x'.repeat(300_000)}`);
  const site = await serve(t, { '/attachment': attachment, '/page': typed('text/html', page) });
  for (const [path, expected] of [['/attachment', bytes], ['/page', page]]) {
    const result = await capture([site.url(path), '-t', 'download', '-f', 'a.dat', '--archive-spill-max-bytes', 1000]);
    assert.equal(sha256(result.read('a.dat')), sha256(expected), path);
  }
});

test('a download without an archive is moved into place, so it needs its size on disk once', async (t) => {
  const disk = makeSmallDisk(t, '12m');
  if (!disk) return t.skip('mounting a small file system needs root');
  // A copy beside the spill file would not fit.
  const large = randomBytes(7 << 20);
  const site = await serve(t, { '/': typed('application/zip', large) });
  const cwd = fs.mkdtempSync(`${disk}/out-`);
  fs.writeFileSync(`${cwd}/a.zip`, 'older', { mode: 0o640 });
  const result = await capture([site.url(), '-t', 'download', '-f', 'a.zip'], { cwd, env: { TMPDIR: disk } });
  assert.equal(sha256(result.read('a.zip')), sha256(large));
  assert.equal(fs.statSync(result.path('a.zip')).mode & 0o777, 0o640, 'a file written over keeps its mode');
});

test('a download that is cut off or is an extension fails and leaves no file', async (t) => {
  const cutOff = (headers) => (_, response) =>
    response.writeHead(200, headers).write(bytes, () => response.destroy());
  // Each time the browser tries again, the same bytes arrive before the end.
  const received = `Browser download failed: download interrupted: ${(bytes.length / 1024).toFixed(2)} KB received`;
  const routes = {
    '/sized': cutOff({ 'content-type': 'application/zip', 'content-length': 2 * bytes.length }),
    '/chunked': cutOff({ 'content-type': 'text/plain' }),
    '/page': cutOff({ 'content-type': 'text/html' }),
    '/extension': typed('Application/X-Chrome-Extension; charset=x', bytes),
  };
  const site = await serve(t, routes);
  for (const path of Object.keys(routes)) {
    const result = await attempt([site.url(path), '-t', 'download']);
    assert.equal(result.code, path === '/page' ? 7 : 6, `${path}\n${result.stderr}`);
    if (path === '/sized') assert.ok(result.stderr.includes(received), result.stderr);
    assert.deepEqual(fs.readdirSync(result.cwd), [], path);
  }
});

test('a large download does not pass through memory', async (t) => {
  const megabyte = randomBytes(1 << 20);
  const pieces = Array(200).fill(megabyte);
  const site = await serve(t, {
    '/': (_, response) =>
      Readable.from(pieces).pipe(response.writeHead(200, { 'content-type': 'text/plain' })),
  });
  const result = await measure([site.url(), '-t', 'download', '-f', '-', '--no-timeout']);
  const expected = pieces.reduce((hash, piece) => hash.update(piece), createHash('sha256'));
  assert.equal(sha256(result.bytes), `sha256:${expected.digest('hex')}`, result.stderr);
  assertPeakBelow(result.peak, 150_000);
});
