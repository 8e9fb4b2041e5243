import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { makeDirectory } from './support/quovix.mjs';
import { allowLoopback, assertAnswer, exchange, renderQuery, startServer, until } from './support/server.mjs';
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

/** Debian's nginx as a shared cache in front of each origin, at `/{index}/`; it keeps what it may
 *  for a minute. Gives the sender of requests through it. */
async function sharedCache(t, origins) {
  const prefix = makeDirectory();
  const socket = path.join(prefix, 'socket');
  const locations = origins.map((origin, index) => `location /${index}/ { proxy_pass ${origin}/; }`);
  fs.writeFileSync(path.join(prefix, 'nginx.conf'), `daemon off; master_process off;
    pid nginx.pid; error_log error.log;
    events {}
    http {
      access_log off;
      client_body_temp_path body; proxy_temp_path proxy; fastcgi_temp_path fastcgi;
      uwsgi_temp_path uwsgi; scgi_temp_path scgi;
      proxy_cache_path cache keys_zone=renders:1m;
      server {
        listen unix:${socket};
        proxy_cache renders;
        proxy_cache_valid 200 1m;
        add_header X-Cache-Status $upstream_cache_status always;
        ${locations.join('\n')}
      }
    }`);
  const nginx = spawn('nginx', ['-p', prefix, '-c', 'nginx.conf', '-e', 'error.log'], { stdio: 'ignore' });
  const exited = new Promise((resolve) => nginx.on('exit', resolve));
  t.after(() => (nginx.kill('SIGTERM'), exited));
  const send = (target, options) => exchange({ socketPath: socket }, target, options);
  await until(() => send('/').then(() => true, () => nginx.exitCode !== null));
  assert.equal(nginx.exitCode, null, fs.readFileSync(path.join(prefix, 'error.log'), 'utf8'));
  return send;
}

test('a shared cache keeps an answer for everyone only where no credential guards it', async (t) => {
  const site = await serve(t, { '/': typed('text/html', 'page') });
  const cached = [...allowLoopback, '--server-cache'];
  const token = ['--server-token-auth', 't0ken'];
  const [open, guarded, uncached] = await Promise.all([
    startServer(t, cached),
    startServer(t, [...cached, ...token]),
    startServer(t, [...allowLoopback, ...token, '--server-enable-prometheus']),
  ]);
  const send = await sharedCache(t, [open.origin, guarded.origin, uncached.origin]);
  const query = `?${renderQuery(site.url(), { output_type: 'txt' })}`;
  const holder = { headers: { authorization: 'Bearer t0ken' } };

  const first = await send(`/0/${query}`);
  assertAnswer(first, 200, /^page/);
  assert.equal(first.headers['cache-control'], 'public, max-age=60');
  const again = await send(`/0/${query}`, holder);
  assertAnswer(again, 200, /^page/);
  assert.equal(again.headers['x-cache-status'], 'HIT');

  const own = await send(`/1/${query}`, holder);
  assertAnswer(own, 200, /^page/);
  assert.equal(own.headers['cache-control'], 'private, max-age=60');
  const hit = await send(`/1/${query}`, holder);
  assertAnswer(hit, 200, /^page/);
  assert.equal(hit.headers['x-cache-status'], 'MISS');
  assert.match(hit.headers.age, /^\d+$/);
  assert.match(hit.headers['cache-control'], /^private, max-age=\d+$/);
  assert.equal(site.requestsTo('/').length, 2);

  // Also where the server keeps nothing itself, and for what it never keeps: a diagnostics
  // report, a sidecar and the metrics. A stranger is refused, and the refusal is not shared either.
  const rendered = await send(`/2/${query}&with_network_log=true`, holder);
  assertAnswer(rendered, 200, /^page/);
  const [, sidecar] = rendered.headers.link.match(/^<(\/assets\?[^>]*)>/);
  const [, cachedSidecar] = (await send(`/1/${query}&with_network_log=true`, holder)).headers.link.match(/^<(\/assets\?[^>]*)>/);
  for (const target of [`/2/${query}`, '/1/?url=a&diagnostics=true', `/2${sidecar}`, `/1${cachedSidecar}`, '/2/metrics', `/1/${query}`]) {
    const answer = await send(target, holder);
    assertAnswer(answer, 200);
    assert.match(answer.headers['cache-control'], /^private\b/, target);
    const stranger = await send(target);
    assertAnswer(stranger, 401, '');
    assert.deepEqual([stranger.headers['cache-control'], stranger.headers['x-cache-status']], ['private', 'MISS'], target);
  }
  assert.equal((await send('/2/status')).headers['cache-control'], undefined);
});
