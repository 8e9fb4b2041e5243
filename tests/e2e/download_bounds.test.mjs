import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { Readable } from 'node:stream';
import test from 'node:test';
import { makeSmallDisk } from './support/quovix.mjs';
import { allowLoopback, assertAnswer, startServer, until } from './support/server.mjs';
import { html, serve, typed } from './support/site.mjs';
import { readWarc } from './support/warc.mjs';

const bound = 4_000_000;
const megabyte = Buffer.alloc(1 << 20, 'q');

/** An attachment of a gigabyte, made as fast as the reader takes it. */
function attachment(_, response) {
  const pieces = function* () {
    for (let i = 0; i < 1024; i += 1) yield megabyte;
  };
  response.writeHead(200, {
    'content-type': 'application/octet-stream',
    'content-disposition': 'attachment; filename="large.bin"',
  });
  Readable.from(pieces()).pipe(response).on('error', () => {});
}

/** The bytes in use on the file system at `disk`, which holds the server's temporary folder. */
function used(disk) {
  const { blocks, bfree, bsize } = fs.statfsSync(disk);
  return (blocks - bfree) * bsize;
}

/** What lies directly in the server's own folder under `temp`. */
function runFiles(temp) {
  const [run] = fs.readdirSync(temp).filter((name) => name.startsWith('quovix-'));
  return run ? fs.readdirSync(`${temp}/${run}`).map((name) => `${temp}/${run}/${name}`) : [];
}

/**
 * The room on disk of each file that the browser saves downloads to: the spill folder, and its own
 * temporary files, where a download is until it has been named.
 */
function downloaded(temp) {
  const files = new Map();
  const look = (folder, names) => {
    for (const name of names) {
      try {
        const stat = fs.statSync(`${folder}/${name}`);
        // The archive's copy of a download is a second name of the browser's file.
        if (stat.isFile()) files.set(stat.ino, stat.blocks * 512);
      } catch {
        // It went while being looked at.
      }
    }
  };
  // A render's folder may go while it is being read.
  const list = (folder, options) => {
    try {
      return fs.readdirSync(folder, options);
    } catch {
      return [];
    }
  };
  for (const folder of runFiles(temp)) {
    if (folder.endsWith('/spill')) look(folder, list(folder, { recursive: true }));
    const unnamed = (name) => name.startsWith('.org.chromium.');
    if (folder.includes('/chromium-')) look(folder, list(folder).filter(unnamed));
  }
  return [...files.values()];
}

// The origin sends a gigabyte as fast as loopback goes, hundreds of megabytes a second, so each
// millisecond between a write and the cancel costs half a megabyte. The browser says how much it has
// saved only twice a second: going by that alone, the disk filled. Measured here: a download render
// went 0.4 MB past its bound at most, a page's download in an archive 3.2 MB.
const slack = 8 << 20;

/**
 * Runs `render` against a server whose temporary folder is on a small disk of its own, and gives
 * its answer. Once the server is up, the disk is made to hold only `bound` and `slack` beyond what
 * it holds then: a download that went further would fail to be written, and the render with it,
 * however short the moment it took. The disk counts a file that the browser writes on after it has
 * been unlinked.
 */
async function bounded(t, args, render) {
  const disk = makeSmallDisk(t, '256m');
  if (!disk) return t.skip('mounting a small file system needs root');
  const server = await startServer(t, [...allowLoopback, ...args], { env: { TMPDIR: disk } });
  const before = used(disk);
  execFileSync('mount', ['-o', `remount,size=${before + bound + slack}`, disk]);
  const held = () => downloaded(disk).reduce((sum, size) => sum + size, 0);
  const response = await render(server);
  // The browser lets go of the cancelled file, and the disk is as it was.
  await until(() => held() < 1 << 20 && used(disk) - before < 1 << 20);
  // Nothing is left but the server's own folders.
  const folders = ['additional-assets', 'chromium-', 'mcp-resources', 'spill'];
  const left = runFiles(disk).filter((name) => !folders.some((folder) => name.split('/').pop().startsWith(folder)));
  assert.deepEqual(left, []);
  return { response };
}

test('a download render past the server bound fails at once and leaves nothing', async (t) => {
  // A page is read whole before it is kept as the file.
  const page = html(`<p>${'x'.repeat(2 * bound)}`);
  const site = await serve(t, {
    '/large': attachment,
    '/leads-on': html('<script>location = "/large"</script>'),
    '/page': typed('text/html', page),
  });
  for (const path of ['/large', '/leads-on', '/page']) {
    await t.test(path, async (t) => {
      const run = await bounded(t, ['--server-download-max-bytes', bound], (server) =>
        server.get(site.url(path), { output_type: 'download' }),
      );
      if (!run) return;
      assertAnswer(run.response, 507, 'The download is larger than 3.81 MB, the most this server keeps');
    });
  }
});

test('a download that a page starts in an archive render is cut at the spill bound', async (t) => {
  const site = await serve(t, { '/': html('<a href="/large" download>file</a><script>document.querySelector("a").click()</script>'), '/large': attachment });
  // The server's own bound, a quarter of its small disk, would otherwise be the lower one.
  // The server's own bound, a quarter of its small disk, would otherwise be the lower one.
  const run = await bounded(t, ['--archive-spill-max-bytes', 1 << 30], (server) =>
    server.get(site.url(), { output_type: 'warc', archive_spill_max_bytes: bound }),
  );
  if (!run) return;
  assertAnswer(run.response, 200);
  const records = await readWarc(run.response.bytes);
  const large = records.find((record) => record.type === 'response' && record.url === site.url('/large'));
  assert.ok(large, records.map((record) => record.url).join(' '));
  // Cut for its length: a download that the full disk ended would be cut short for no stated reason.
  assert.equal(large.field('WARC-Truncated'), 'length');
  // Cut at the request's bound, not short of it.
  const kept = large.payload.length;
  assert.ok(kept <= bound && kept > bound - (64 << 10), `${kept}`);
});
