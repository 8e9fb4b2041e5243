import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { once } from 'node:events';
import fs from 'node:fs';
import http2 from 'node:http2';
import net from 'node:net';
import path from 'node:path';
import test from 'node:test';
import { promisify } from 'node:util';
import { gunzipSync } from 'node:zlib';
import { assertValidHar } from './support/har.mjs';
import { assertColour, assertSize, picture } from './support/picture.mjs';
import { makeDirectory, processesMentioning, run, sanitized } from './support/quovix.mjs';
import { allowLoopback, assertAnswer, renderQuery, startServer, until } from './support/server.mjs';
import { closedOrigin, hang, html, reply, serve, typed } from './support/site.mjs';

const red = html('<body style="background:red">');
const small = { browser_width: 200, browser_height: 100 };
const isStaged = (name) => /^[0-9a-f]{8}-|^(data-uri|input|request-)/.test(name);

function assertRed(bytes) {
  const image = picture(path.join(makeDirectory({ 'a.png': bytes }), 'a.png'));
  assertSize(image, 200, 100);
  assertColour(image, 100, 50, 'red');
}

test('renders for GET, POST and HTTP/2, and keeps no file', async (t) => {
  const site = await serve(t, { '/': red });
  const server = await startServer(t, allowLoopback);
  for (const response of [
    await server.get(site.url(), small),
    await server.post({ url: `data:text/html,${red}`, ...small }),
  ]) {
    assertAnswer(response, 200);
    assertRed(response.bytes);
    const digest = createHash('sha256').update(response.bytes).digest('base64');
    assert.equal(response.headers['content-digest'], `sha-256=:${digest}:`);
    assert.equal(response.headers['content-type'], 'image/png');
    assert.match(response.headers['server-timing'], /^total;dur=\d+\.\d\d$/);
  }

  const curl = ['-s', '--noproxy', '*', '--http2-prior-knowledge'];
  const target = `${server.origin}/?${renderQuery(site.url(), small)}`;
  assertRed((await promisify(execFile)('curl', [...curl, target], { encoding: 'buffer' })).stdout);
  await until(() => !server.runFiles().some(isStaged));
});

/** All that the server sends to a client that sends `bytes`, and nothing after them. */
function halfClosedExchange(origin, bytes) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    net.connect(new URL(origin).port, '127.0.0.1')
      .on('error', reject)
      .on('data', (chunk) => chunks.push(chunk))
      .on('end', () => resolve(Buffer.concat(chunks)))
      .end(bytes);
  });
}

/** A request of HTTP/2 by prior knowledge for `path`, which ends its stream: the preface, empty
 * settings, and one HEADERS frame with GET and http from the static table. */
function http2Request(path) {
  const sevenBitGroups = (number) => {
    const groups = [];
    for (; number >= 128; number >>= 7) groups.push((number & 127) | 128);
    return [...groups, number];
  };
  const text = (value) => {
    const bytes = Buffer.from(value);
    const length = bytes.length < 127 ? [bytes.length] : [127, ...sevenBitGroups(bytes.length - 127)];
    return Buffer.concat([Buffer.from(length), bytes]);
  };
  const fields = Buffer.concat([Buffer.from([0x82, 0x86, 0x44]), text(path), Buffer.from([0x41]), text('quovix')]);
  const head = Buffer.from([0, fields.length >> 8, fields.length & 255, 1, 5, 0, 0, 0, 1]);
  const settings = Buffer.from([0, 0, 0, 4, 0, 0, 0, 0, 0]);
  return Buffer.concat([Buffer.from('PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n'), settings, head, fields]);
}

/** The payload of the DATA frames of stream 1. */
function http2Body(bytes) {
  const pieces = [];
  for (let at = 0; at + 9 <= bytes.length; at += 9 + bytes.readUIntBE(at, 3)) {
    if (bytes[at + 3] === 0 && bytes.readUInt32BE(at + 5) === 1) pieces.push(bytes.subarray(at + 9, at + 9 + bytes.readUIntBE(at, 3)));
  }
  return Buffer.concat(pieces);
}

test('answers a client that ends its sending side after a whole request', async (t) => {
  const server = await startServer(t);
  const target = `/?${renderQuery(`data:text/html,${red}`, small)}`;
  const http1 = await halfClosedExchange(server.origin, `GET ${target} HTTP/1.1\r\nHost: quovix\r\nConnection: close\r\n\r\n`);
  const split = http1.indexOf('\r\n\r\n');
  assert.match(http1.subarray(0, split).toString(), /^HTTP\/1\.1 200 OK\r\n/);
  assertRed(http1.subarray(split + 4));
  assertRed(http2Body(await halfClosedExchange(server.origin, http2Request(target))));
});

test('refuses a body that has no end, a folded field and a second credential, and ignores trailers', async (t) => {
  const server = await startServer(t, ['--server-token-auth', 't0ken']);
  const head = (line, ...fields) => [line, 'Host: quovix', ...fields, '', ''].join('\r\n');
  const status = head('GET /status HTTP/1.1');
  for (const request of [
    head('POST / HTTP/1.1', 'Transfer-Encoding: gzip') + status,
    `${head('POST / HTTP/1.1', 'Transfer-Encoding: chunked, xyz')}0\r\n\r\n${status}`,
    head('POST / HTTP/1.1', 'Transfer-Encoding: chunked, chunked') + status,
    head('GET /status HTTP/1.1', 'X-Note: a', ' folded'),
    head('GET /?url=data:,x HTTP/1.1', 'Authorization: Bearer t0ken', 'Authorization: Bearer x', 'Connection: close'),
  ]) {
    const replies = `${await halfClosedExchange(server.origin, request)}`.split('HTTP/1.1 ');
    assert.deepEqual(replies.map((reply) => reply.slice(0, 4)), ['', '400 '], request);
  }
  // A proxy in front sees only the head, so a credential in a trailer counts for nothing.
  const chunked = head('POST / HTTP/1.1', 'Transfer-Encoding: chunked', 'Content-Type: application/json', 'Connection: close');
  const body = JSON.stringify({ url: 'data:text/html,x', wait_for: 'load' });
  const trailer = `${chunked}${body.length.toString(16)}\r\n${body}\r\n0\r\nAuthorization: Bearer t0ken\r\n\r\n`;
  assert.match(`${await halfClosedExchange(server.origin, trailer)}`, /^HTTP\/1\.1 401 /);
});

test('HTTP/2 takes a long target, but no fields that swell from a few bytes', async (t) => {
  const session = http2.connect((await startServer(t)).origin);
  const send = async (headers) => (await once(session.request(headers), 'response'))[0][':status'];
  await assert.rejects(send({ ':path': '/status', x: Array(12).fill('x'.repeat(3000)) }), { code: 'ERR_HTTP2_STREAM_ERROR' });
  assert.equal(await send({ ':path': `/status?${'x'.repeat(50_000)}` }), 200);
  session.destroy();
});

/** Unlike `once`, not failed by an error first. */
const happened = (emitter, event) => new Promise((resolve) => emitter.once(event, resolve));

/** Below the 60 seconds that the server waits for a client, between requests or within one, so
 * that a server that made no room fails rather than passes once its clients' own time has run out. */
const beforeClientsGiveOut = { timeout: 50_000 };

/** The clients of a full server, in the order in which it is to close them to make room. */
function lineToClose() {
  const line = [];
  const closes = [];
  const victims = [];
  return {
    line,
    /** Puts `client` at the end of the line. A socket sees its close as the end of what the server
     * sends, or as a reset when the server had not read it, and an HTTP/2 session as GOAWAY. */
    join(client, name) {
      const signs = client instanceof net.Socket ? ['end', 'error', 'close'] : ['goaway', 'error', 'close'];
      const gone = Promise.race(signs.map((sign) => happened(client, sign))).then(() => closes.push(name));
      line.push({ name, opened: performance.now(), gone });
      return client;
    },
    /** Waits for the first close among those in line, which must be of the first in line, and of
     * no other so far. Whatever closes once `inTime` (asked at that moment) says no may have been
     * closed by its own time-out instead, so nothing is checked, and false returned. The server
     * closes one at a time, so this does not rest on the order in which its closes arrive. */
    async closesFirst(inTime = () => true) {
      await Promise.race(line.map(({ gone }) => gone));
      if (!inTime()) return false;
      victims.push(line.shift().name);
      assert.deepEqual(closes, victims);
      return true;
    },
    /** That no other has closed since. */
    assertNoOtherClosed: () => assert.deepEqual(closes, victims),
  };
}

test('connections that never finish a request cannot shut others out', beforeClientsGiveOut, async (t) => {
  let release;
  const released = new Promise((resolve) => (release = resolve));
  const site = await serve(t, {
    '/': red,
    '/held': html('<body style="background:red"><img src="/slow">'),
    '/slow': (_, response) => released.then(() => response.end()),
  });
  const bound = 11;
  const server = await startServer(t, [...allowLoopback, '--server-max-connections', bound]);
  const admitted = server.get(site.url('/held'), small);
  await site.requested('/slow');

  const { line, join, closesFirst, assertNoOtherClosed } = lineToClose();
  const sockets = [];
  const open = (bytes, name) => {
    const socket = join(net.connect(new URL(server.origin).port, '127.0.0.1').on('error', () => {}), name);
    sockets.push(socket);
    socket.resume().write(bytes);
    return socket;
  };
  // Each waits for its next request from the moment it is answered, one after another, and with
  // the render they fill the bound.
  for (let i = 0; i < bound - 1; i++) await once(open('GET /status HTTP/1.1\r\nHost: quovix\r\n\r\n', `waiting ${i}`), 'data');

  // Each partial head takes the place of one other connection, which is seen to close before the
  // next comes: first those that wait for their next request, longest first, then partial heads,
  // the oldest first. A partial head has 10 seconds from its connection, so on a slow machine the
  // oldest may close by itself first, and from then on the order is not the server's choice alone.
  const partialHeadEnds = () => line.find(({ name }) => name.startsWith('partial')).opened + 10_000;
  const closesInOrder = async () => {
    const ends = partialHeadEnds();
    return closesFirst(() => performance.now() < ends);
  };
  let inOrder = true;
  for (let i = 0; inOrder && i < bound - 1 + 5; i++) {
    open('GET /sta', `partial ${i}`);
    inOrder = await closesInOrder();
  }
  // A whole request takes the next place too, and by its answer nothing else has closed.
  const status = server.send('/status');
  if (inOrder) inOrder = await closesInOrder();
  assertAnswer(await status, 200);
  if (inOrder) assertNoOtherClosed();

  assertRed((await server.get(site.url(), small)).bytes);
  const pid = server.child.pid;
  const descriptors = fs.readdirSync(`/proc/${pid}/fd`).filter((fd) => {
    try {
      return fs.readlinkSync(`/proc/${pid}/fd/${fd}`).startsWith('socket:');
    } catch {
      return false;
    }
  });
  assert.ok(descriptors.length < 2 * bound, `${descriptors.length} sockets are open`);
  release();
  assertRed((await admitted).bytes);
  for (const socket of sockets) socket.destroy();
});

test('clients that stall a body, a stream or their answer cannot shut others out', beforeClientsGiveOut, async (t) => {
  const site = await serve(t, { '/': red });
  const bound = 6;
  const server = await startServer(t, [...allowLoopback, '--server-max-connections', bound]);
  const { line, join, closesFirst, assertNoOtherClosed } = lineToClose();
  const stalled = [];
  const slowBody = async (name) => {
    const socket = join(net.connect(new URL(server.origin).port, '127.0.0.1').on('error', () => {}), name);
    stalled.push(socket);
    socket.write('POST / HTTP/1.1\r\nHost: quovix\r\nContent-Length: 1000\r\nExpect: 100-continue\r\n\r\n');
    await Promise.race([happened(socket, 'data'), happened(socket, 'close')]);
    socket.write('x');
  };
  // A stream that the server gives up is asked again, so that the connection never falls idle.
  const http2Stall = async (name, settings, headers, options, reached) => {
    const session = join(http2.connect(server.origin, { settings }).on('error', () => {}), name);
    stalled.push(session);
    const ask = () =>
      session.request(headers, options).on('error', () => {}).on('close', () => session.closed || session.destroyed || ask());
    await Promise.race([happened(ask(), reached), happened(session, 'close')]);
  };
  const unfinished = (name) =>
    http2Stall(name, {}, { ':method': 'POST', ':path': '/', expect: '100-continue' }, { endStream: false }, 'continue');
  const unread = (name) => http2Stall(name, { initialWindowSize: 0 }, { ':path': '/status' }, {}, 'response');
  // Past the bound, each takes the place of the one that has waited longest for its client, which
  // is seen to close before the next comes.
  for (const [i, open] of [slowBody, slowBody, slowBody, unfinished, unfinished, unfinished, unread, unread, unread].entries()) {
    const full = line.length === bound;
    await open(`${open.name} ${i}`);
    if (full) await closesFirst();
  }
  const status = server.send('/status');
  await closesFirst();
  assertAnswer(await status, 200);
  assertNoOtherClosed();

  assertRed((await server.get(site.url(), small)).bytes);
  for (const client of stalled) client.destroy();
});

// A sanitizer opens descriptors of its own to check a pointer, and without them reports a fault.
const needsNoDescriptors = { skip: sanitized && 'a sanitizer needs descriptors of its own' };
test('goes on accepting once it has run out of descriptors', needsNoDescriptors, async (t) => {
  const server = await startServer(t);
  const prlimit = (...args) => promisify(execFile)('prlimit', ['--pid', server.child.pid, ...args]);
  const { port } = new URL(server.origin);
  const usual = (await prlimit('--nofile', '--output', 'SOFT', '--noheadings')).stdout.trim();
  await prlimit('--nofile=64:');
  const flood = Array.from({ length: 100 }, () => net.connect(port, '127.0.0.1').on('error', () => {}));
  await server.logged(/Could not accept a connection: Too many open files/);
  for (const socket of flood) socket.destroy();
  await prlimit(`--nofile=${usual}:`);
  assertAnswer(await server.send('/status'), 200, '0');
});

test('serves on a Unix socket, and removes only a socket file of its own', async (t) => {
  const socket = path.join(makeDirectory(), 's');
  const server = await startServer(t, [], { socket });
  const second = await run(['--server-bind-address', `unix:${socket}`]);
  assert.equal(second.code, 5);
  assert.match(second.stderr, /Unix socket file already exists/);

  assertRed((await server.post({ url: `data:text/html,${red}`, ...small })).bytes);
  await server.stop();
  assert.ok(!fs.existsSync(socket));
});

test('answers each outcome with its status and text', async (t) => {
  const robots = typed('text/plain', 'User-agent: *\nDisallow: /private');
  const site = await serve(t, {
    '/robots.txt': robots, '/hang': hang, '/gone': reply(404, {}, 'x'), '/huge': html('<div style="height:30001px"></div>'),
  });
  const blocked = await serve(t, {}, { host: '127.0.0.2' });
  const allow = ['127.0.0.1/32', '127.0.0.99/32'].flatMap((range) => ['--allow-ip-range', range]);
  const server = await startServer(t, allow);
  const posted = (body, type = 'application/json') =>
    server.send('/', { method: 'POST', headers: { 'content-type': type }, body });
  const closed = await closedOrigin();

  // An answer that repeats what the caller sent is marked as plain text, so that no browser takes
  // it for a page; the rest of a render's answers name no type.
  const plain = 'text/plain; charset=utf-8';
  for (const [request, status, text, type] of [
    [() => server.get(site.url('/gone')), 502, 'Upstream returned HTTP status 404'],
    [() => server.get(closed), 502, /^Load failed: /],
    [() => server.get(site.url('/hang'), { timeout: 0.5 }), 408, 'Timed out'],
    [() => server.get(site.url('/private')), 403, 'Access disallowed by robots.txt for 127.0.0.1'],
    // The message alone: what led to it is for the log and a one-shot run's last line.
    [() => server.get(site.url('/huge'), { full_page: 1, browser_width: 400, browser_height: 300 }), 500,
      'Encoding failed: Full page discovery failed'],
    [() => server.get(blocked.url()), 403, 'URL blocked by IP filter'],
    [() => server.get(`http://[64:ff9b::7f00:2]:${blocked.port}/`), 403, 'URL blocked by IP filter'],
    [() => server.get('file:///etc/hostname'), 400, /invalid/, plain],
    [() => server.get('http://[::1', {}), 400, 'URL is invalid', plain],
    [() => server.get(site.url(), { llm_format_model: 'stdio://', output_type: 'llm_text' }), 400, /stdio/, plain],
    [() => server.get(site.url(), { nonsense: 1 }), 400, /^Invalid query parameters: unknown field/, plain],
    [() => server.get(site.url(), { emulate_hardware_concurrency: 0 }), 400,
      'Request arguments invalid: emulate_hardware_concurrency must be at least 1', plain],
    [() => server.get(site.url(), { cookie: 'a=b\r\nc=d' }), 400, 'Request arguments invalid: Not a valid cookie string', plain],
    [() => server.get(site.url(), { output_type: 'markdown', markdown_selector: ' ' }), 400,
      'Request arguments invalid: Markdown selector cannot be empty', plain],
    [() => posted('{}', 'text/plain'), 415, 'Expected request with `Content-Type: application/json`', plain],
    [() => posted('{'), 400, /^Failed to parse the request body as JSON: /, plain],
    [() => posted('{"url":1}'), 422, /^Failed to deserialize .*url/, plain],
    [() => posted('{"url":"data:,a","url":"data:,b"}'), 422, /^Failed to deserialize .*duplicate field `url`$/, plain],
    [() => posted(' '.repeat(2 ** 21 + 1)), 413, /length limit exceeded$/, plain],
    [() => server.send('/', { method: 'DELETE' }), 404, ''],
    [() => server.send('/', { method: 'PUT' }), 405, ''],
    [() => server.send('/mcp', { method: 'POST' }), 404, ''],
    [() => server.send('/metrics'), 404, ''],
    [() => server.send('/status'), 200, '0', plain],
  ]) {
    const response = await request();
    assertAnswer(response, status, text);
    assert.equal(response.headers['content-type'], type, `${status} ${response.text}`);
  }
  assert.deepEqual(blocked.requests, []);
});

test('a data: page cannot show a local file', async (t) => {
  const file = path.join(makeDirectory({ 'secret.txt': 'MARKER' }), 'secret.txt');
  const server = await startServer(t);
  for (const url of [`file://${file}`, `file://127.0.0.1${file}`]) {
    const fetching = `fetch('${url}').then(r => r.text()).catch(() => 'refused')
      .then(text => { document.body.append(text); document.body.id = 'done'; })`;
    for (const [page, fields] of [
      [`<iframe src="${url}"></iframe><embed src="${url}">`, { output_type: 'mhtml' }],
      [`<body><script>${fetching}</script>`, { output_type: 'txt', wait_for: 'css:#done' }],
      [`<script>location = '${url}'</script>`, { output_type: 'txt', timeout: 5 }],
    ]) {
      const response = await server.post({ url: `data:text/html,${encodeURIComponent(page)}`, ...fields });
      assert.doesNotMatch(response.text, /MARKER/);
      if (!fields.timeout) assertAnswer(response, 200);
    }
  }

  // These paths exist only as the browser sees /proc, and a caller can try every process id.
  const frames = processesMentioning(server.temp).map((pid) => `<iframe src="file:///proc/self/task/${pid}/root${file}"></iframe>`);
  const response = await server.post({ url: `data:text/html,${encodeURIComponent(frames.join(''))}`, output_type: 'mhtml' });
  assertAnswer(response, 200);
  assert.doesNotMatch(response.text, /MARKER/);
});

test('a data: page, and all that is made of it, shows no path of the server', async (t) => {
  const site = await serve(t, { '/seen': 'ok', '/listed': 'ok' });
  const server = await startServer(t, allowLoopback);
  const page = `<title>where</title><img src="pic.png"><iframe src="frame.html"></iframe><script>
    const seen = [location.href, document.URL, document.baseURI, new Error().stack,
      ...performance.getEntriesByType('navigation').map((entry) => entry.name)].join(' ');
    new Image().src = '${site.url('/seen')}?' + encodeURIComponent(seen);
    document.body.append(seen);
    </script>`;
  const url = `data:text/html,${encodeURIComponent(page)}`;
  const shown = 'file:///page.html';
  const sidecars = { with_har: true, with_network_log: true, with_warc: true };

  const rendered = await server.post({ url, output_type: 'html', ...sidecars });
  assertAnswer(rendered, 200);
  const [, beacon] = (await site.requested('/seen')).url.split('?');
  const told = /^file:\/\/\/page.html file:\/\/\/page.html file:\/\/\/page.html Error\n +at file:\/\/\/page.html:\d+:\d+ file:\/\/\/page.html$/;
  for (const seen of [rendered.text.match(/<\/script>(.*)<\/body>/s)[1], decodeURIComponent(beacon)])
    assert.match(seen, told);
  const asset = async (extension) => {
    const [, link] = rendered.headers.link.match(new RegExp(`<(/assets[^>]*\\.${extension})>`));
    return (await server.send(link)).bytes;
  };
  const har = JSON.parse(await asset('har'));
  assertValidHar(har);
  const refused = 'denied:file_path_traversal';
  const loads = [
    [shown, 200, 'allowed'],
    ['file:///pic.png', 0, refused],
    ['file:///frame.html', 0, refused],
    [`${site.url('/seen')}?${beacon}`, 200, 'allowed'],
  ];
  // The browser may ask twice for what it was refused.
  const sorted = (rows) => [...new Set(rows.map((row) => JSON.stringify(row)))].sort();
  assert.deepEqual(
    sorted(har.log.entries.map(({ request, response }) => [request.url, response.status])),
    sorted(loads.map(([where, status]) => [where, status])),
  );
  const log = JSON.parse(await asset('network.json'));
  assert.equal(log.url, shown);
  assert.deepEqual(
    sorted(log.log.filter(({ type }) => type === 'start').map((entry) => [entry.url, entry.outcome])),
    sorted(loads.map(([where, , outcome]) => [where, outcome])),
  );
  const warc = `${gunzipSync(await asset('warc'))}`;
  assert.match(warc, /^WARC-Target-URI: file:\/\/\/page.html\r$/m);

  // A sitemap given as a data: page is read from the caller's page, and not from the server's disk.
  const sitemap = `data:text/plain,${site.url('/listed')}`;
  const crawled = await server.post({ url: sitemap, output_type: 'warc', crawl_url_is_sitemap: 'text' });
  assertAnswer(crawled, 200);
  assert.match(`${gunzipSync(crawled.bytes)}`, new RegExp(`^WARC-Target-URI: ${site.url('/listed')}\r$`, 'm'));

  const outputs = [rendered.text, har, log, warc];
  for (const output_type of ['mhtml', 'markdown', 'warc', 'har'])
    outputs.push((await server.post({ url, output_type })).text);
  // A page that tries to look around is refused, and is not told where it is either.
  for (const place of ['file:///', 'file:///page.html/..', 'file:///proc/self/cwd/']) {
    const looking = `data:text/html,<script>location = '${place}'</script>`;
    outputs.push((await server.post({ url: looking, output_type: 'txt', timeout: 5 })).text);
  }
  for (const output of outputs) {
    const text = typeof output === 'string' ? output : JSON.stringify(output);
    assert.ok(!text.includes(server.temp), text.slice(0, 300));
    for (const [file] of text.matchAll(/file:\/\/[^\s"'<>\\]*/g)) assert.match(file, /^file:\/\/\/[^/]*$/);
  }
});

test('queues what it can, and lets nobody hold up the rest', async (t) => {
  let release;
  const site = await serve(t, { '/': 'ok', '/held': (_, response) => (release = () => response.end('ok')) });
  const limits = ['--server-max-concurrency', 1, '--server-queue-requests', 2];
  const server = await startServer(t, [...limits, '--server-enable-prometheus', '--allow-ip-range', '127.0.0.1/32']);
  const queued = (count) =>
    until(async () => (await server.send('/metrics')).text.includes(`quovix_requests_queued ${count}\n`));

  const held = server.get(site.url('/held'));
  await site.requested('/held');
  assertAnswer(await server.get(site.url(), { timeout: 0.2 }), 408, 'Timed out while waiting in queue');
  const failing = server.get('http://127.0.0.2/');
  await queued(1);
  const last = server.get(site.url(), { output_type: 'txt' });
  await queued(2);
  assertAnswer(await server.get(site.url()), 429, 'Too many requests');
  assertAnswer(await server.send('/status'), 200, '1');

  release();
  assertAnswer(await held, 200);
  assertAnswer(await failing, 403);
  assertAnswer(await last, 200, /^ok/);
});

test('outlives a hanging origin, a client that leaves and a killed browser', async (t) => {
  const site = await serve(t, { '/': red, '/hang': hang });
  const server = await startServer(t, [...allowLoopback, '--server-max-concurrency', 4]);
  const leaving = new AbortController();
  // A data: page has files of its own, which must go with the client.
  const waiting = `data:text/html,<img src="${site.url('/hang')}">`;
  const abandoned = server.get(waiting, {}, { signal: leaving.signal });
  await site.requested('/hang');
  assertRed((await server.get(site.url(), small)).bytes);
  leaving.abort();
  await assert.rejects(abandoned);
  await until(async () => (await server.send('/status')).text === '0');
  assert.deepEqual(server.runFiles().filter(isStaged), []);

  const doomed = server.get(site.url('/hang'));
  await site.requested('/hang', 2);
  for (const pid of processesMentioning(server.temp)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {} // It went with its parent.
  }
  assert.ok((await doomed).status >= 500);
  assertRed((await server.get(site.url(), small)).bytes);
});

test('a shutdown answers the requests in progress', async (t) => {
  const site = await serve(t, { '/hang': hang });
  const server = await startServer(t, allowLoopback);
  const pending = server.get(site.url('/hang'));
  await site.requested('/hang');
  server.child.kill('SIGINT');
  assertAnswer(await pending, 408);
  await server.exited;
});

test('offers sidecars for as long as their lifetime, counted from the end of the render', async (t) => {
  const site = await serve(t, { '/': red });
  const server = await startServer(t, [...allowLoopback, '--server-additional-asset-expiration', 4]);
  const response = await server.get(site.url(), { with_network_log: true, wait_for: 4.1 });
  const [, link] = response.headers.link.match(/^<(\/assets\?file=.*\.network\.json)>; rel="related"; type=/);
  assert.equal(JSON.parse((await server.send(link)).text).url, site.url());

  assertAnswer(await server.send('/assets'), 400, 'Missing file parameter');
  assertAnswer(await server.send('/assets?file=../chrome.log'), 404, 'Asset not found or expired');
  await until(async () => (await server.send(link)).status === 404);
});
