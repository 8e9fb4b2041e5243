import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { makeDirectory } from './support/quovix.mjs';
import { allowLoopback, assertAnswer, renderQuery, startServer } from './support/server.mjs';
import { serve, typed } from './support/site.mjs';

test('the cache hits, revalidates, survives a restart, heals and purges', async (t) => {
  let visits = 0;
  const site = await serve(t, { '/': (...args) => typed('text/html', `visit ${++visits}`)(...args) });
  const directory = makeDirectory({ 'firmware.bin': 'not ours' });
  const args = [...allowLoopback, '--server-cache', directory, '--server-cache-ttl', '18446744073709551615'];
  const query = renderQuery(site.url(), { output_type: 'txt' });
  const reordered = query.split('&').reverse().join('&');

  let server = await startServer(t, args);
  const first = await server.send(`/?${query}`);
  assertAnswer(first, 200, /^visit 1/);
  assert.equal(first.headers.age, undefined);
  await server.stop();

  server = await startServer(t, args);
  const hit = await server.send(`/?${reordered}`);
  assertAnswer(hit, 200, /^visit 1/);
  assert.equal(hit.headers.etag, `"${first.headers['content-digest']}"`);
  assert.match(hit.headers.age, /^\d+$/);
  assertAnswer(await server.send(`/?${query}`, { headers: { 'if-none-match': hit.headers.etag } }), 304, '');

  const body = fs.readdirSync(directory).find((name) => /^[0-9a-f]{64}\.bin$/.test(name));
  fs.writeFileSync(path.join(directory, body), 'V', { flag: 'r+' });
  assertAnswer(await server.send(`/?${query}`), 200, /^visit 2/);
  assertAnswer(await server.post({ url: site.url(), output_type: 'txt' }), 200, /^visit 3/);
  assertAnswer(await server.send(`/?${query}`), 200, /^visit 3/);

  const purge = (target) => server.send(target, { method: 'DELETE' });
  assertAnswer(await purge(`/?${query}`), 204);
  assertAnswer(await purge(`/?${query}`), 410, 'Nothing cached for these arguments\n');
  assertAnswer(await server.send(`/?${query}`), 200, /^visit 4/);
  assertAnswer(await purge('/'), 204);
  assert.deepEqual(fs.readdirSync(directory).filter((name) => name.includes('.bin')), ['firmware.bin']);
});
