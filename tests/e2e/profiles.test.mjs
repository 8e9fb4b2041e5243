import assert from 'node:assert/strict';
import fs from 'node:fs';
import test from 'node:test';
import { gunzipSync } from 'node:zlib';

import { Profile } from 'pprof-format';

import { attempt, capture } from './support/quovix.mjs';
import { allowLoopback, startServer } from './support/server.mjs';
import { html, serve } from './support/site.mjs';

const marking = (name) => html(`<script>performance.mark('mark-${name}')</script>`);
const marksOf = (trace) =>
  JSON.parse(trace).traceEvents.map(({ name }) => name).filter((name) => name.startsWith('mark-'));

const working = html(`<script>
  function spin() { for (const end = Date.now() + 300; Date.now() < end; ); }
  function hoard() { return Array.from({length: 200}, () => new Array(10000).fill(0)); }
  spin();
  window.kept = hoard();
</script>`);

/** The last value of each sample that has `name` on its stack, summed. */
function totalIn(bytes, name) {
  const profile = Profile.decode(bytes);
  const nameAt = (location) => {
    const { functionId } = profile.location[Number(location) - 1].line[0];
    return profile.stringTable.strings[profile.function[Number(functionId) - 1].name];
  };
  return profile.sample
    .filter((sample) => sample.locationId.some((location) => nameAt(location) === name))
    .reduce((sum, sample) => sum + Number(sample.value.at(-1)), 0);
}

test('traces that run together each hold only their own page', async (t) => {
  const site = await serve(t, { '/a': marking('a'), '/b': marking('b') });
  const result = await capture([site.url('/a'), site.url('/b'), '-t', 'trace', '--trace-no-gzip']);
  const marks = fs.readdirSync(result.cwd).map((name) => marksOf(result.read(name)));
  assert.deepEqual(marks.sort(), [['mark-a'], ['mark-b']]);
});

test('profiles show the function that works and the one that allocates', async (t) => {
  const site = await serve(t, { '/': working });
  const cpu = await capture([site.url(), '-t', 'pprof_cpu', '-f', '-']);
  assert.ok(totalIn(gunzipSync(cpu.bytes), 'spin') > 0);
  const memory = await capture([site.url(), '-t', 'pprof_memory', '-f', '-', '--pprof-no-gzip']);
  assert.ok(totalIn(memory.bytes, 'hoard') > 1_000_000);
});

test('a sidecar that cannot be written fails the run, and the rest are still written', async (t) => {
  const site = await serve(t, { '/': marking('side') + working });
  const sidecars = ['--trace', 't.json.gz', '--pprof-cpu', 'c.pprof', '--pprof-memory', '/proc/m.pprof'];
  const result = await attempt([site.url(), '-f', 'a.png', ...sidecars, '--log-level', 'error']);
  assert.equal(result.code, 11, result.stderr);
  assert.deepEqual(marksOf(gunzipSync(result.read('t.json.gz'))), ['mark-side']);
  assert.ok(totalIn(gunzipSync(result.read('c.pprof')), 'spin') > 0);
  assert.match(result.stderr, /^Auxiliary output write failed: Failed to write memory profile to \/proc\/m\.pprof: /m);
  assert.ok(result.read('a.png').length > 0);

  for (const [option, what] of [
    ['--trace', 'performance trace'],
    ['--pprof-cpu', 'CPU profile'],
    ['--pprof-memory', 'memory profile'],
    ['--axtree', 'accessibility tree'],
  ]) {
    const missing = await attempt([site.url(), '-f', 'a.png', option, 'absent/side']);
    assert.equal(missing.code, 11, `${option}: ${missing.stderr}`);
    assert.match(missing.stderr, new RegExp(`^Auxiliary output write failed: Failed to write ${what} to absent/side: `, 'm'));
    assert.deepEqual(fs.readdirSync(missing.cwd), ['a.png'], option);
  }
});

test('a server offers each request its own trace and archives', async (t) => {
  const site = await serve(t, { '/a': marking('a'), '/b': marking('b') });
  const server = await startServer(t, allowLoopback);
  const wanted = { with_trace: true, with_pprof_cpu: true, with_har: true, with_warc: true };
  const check = async (name) => {
    const { headers } = await server.get(site.url(`/${name}`), wanted);
    // Read as an HTTP client would: by what the headers say.
    const asset = async (extension, coding) => {
      const [, link, type] = headers.link.match(new RegExp(`<(/assets[^>]*\\.${extension})>[^,]*type="([^"]+)"`));
      const { bytes, headers: sent } = await server.send(link);
      assert.deepEqual([sent['content-type'], sent['content-encoding']], [type, coding], extension);
      return coding === 'gzip' ? gunzipSync(bytes) : bytes;
    };
    assert.deepEqual(marksOf(await asset('trace.json', 'gzip')), [`mark-${name}`]);
    // A profile is gzip data by its own format, and is served as it is.
    assert.ok(totalIn(gunzipSync(await asset('cpu.pprof')), '(root)') > 0);
    assert.equal(JSON.parse(await asset('har')).log.entries[0].request.url, site.url(`/${name}`));
    // So is a WARC, compressed record by record.
    assert.match(`${gunzipSync(await asset('warc'))}`, new RegExp(`mark-${name}`));
  };
  await Promise.all([check('a'), check('b')]);
});
