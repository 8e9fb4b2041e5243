import assert from 'node:assert/strict';
import { once } from 'node:events';
import fs from 'node:fs';
import http2 from 'node:http2';
import net from 'node:net';
import test from 'node:test';
import { frame, getFields, hpackText, preface } from './support/http2_frames.mjs';
import { sanitized } from './support/quovix.mjs';
import { allowLoopback, assertAnswer, renderQuery, startServer, until } from './support/server.mjs';
import { html, serve } from './support/site.mjs';

/** When the stream or socket has closed, for whatever reason: one that is reset closes too. */
const closed = (stream) => new Promise((resolve) => stream.once('close', resolve));

/** The sockets that the server has open. */
function socketsOf(pid) {
  return fs.readdirSync(`/proc/${pid}/fd`).filter((fd) => {
    try {
      return fs.readlinkSync(`/proc/${pid}/fd/${fd}`).startsWith('socket:');
    } catch {
      return false;
    }
  }).length;
}

/**
 * A connection on which requests are written by hand. `answer()` gives the status of the next
 * whole response, or 'closed' when the server closes first.
 */
export function rawClient(port) {
  const socket = net.connect(port, '127.0.0.1').on('error', () => {});
  let received = Buffer.alloc(0);
  let waiters = [];
  const wake = () => (waiters.splice(0).forEach((resolve) => resolve()));
  const client = { socket, closed: false, heads: 0 };
  socket.on('data', (chunk) => {
    received = Buffer.concat([received, chunk]);
    if (received.includes('\r\n\r\n')) client.heads += 1;
    wake();
  });
  socket.on('close', () => {
    client.closed = true;
    wake();
  });
  const take = () => {
    const end = received.indexOf('\r\n\r\n');
    if (end < 0) return null;
    const head = received.subarray(0, end).toString();
    const length = head.match(/\r\ncontent-length: (\d+)/i);
    const size = length ? end + 4 + +length[1] : received.indexOf('\r\n0\r\n\r\n', end) + 7;
    if ((length && received.length < size) || (!length && size < 7)) return null;
    received = received.subarray(size);
    return +head.split(' ')[1];
  };
  client.send = (text) => socket.write(text);
  client.answer = async () => {
    for (;;) {
      const status = take();
      if (status !== null) return status;
      if (client.closed) return 'closed';
      await new Promise((resolve) => waiters.push(resolve));
    }
  };
  /** Until the server has begun to answer: the head of an event stream has come. */
  client.begun = () => until(async () => received.includes('\r\n\r\n') || client.closed);
  return client;
}

const head = (line, ...fields) => [line, 'Host: localhost', ...fields, '', ''].join('\r\n');

test('the connection bound holds as many as it says, and makes room only from those that wait', async (t) => {
  let release;
  let gate;
  const shut = () => (gate = new Promise((resolve) => (release = resolve)));
  shut();
  const site = await serve(t, {
    '/held': html('<body style="background:red"><img src="/slow">'),
    '/slow': (_, response) => gate.then(() => response.end()),
  });
  const held = renderQuery(site.url('/held'), { browser_width: 200, browser_height: 100 });
  let slowRequests = 0;

  // What each kind of other connection is doing, how it is put in that state, and how it shows
  // that it still has its place afterwards.
  const kinds = {
    idle: {
      async open(client) {
        client.send(head('GET /status HTTP/1.1'));
        assert.equal(await client.answer(), 200);
      },
      async prove(client) {
        client.send(head('GET /status HTTP/1.1'));
        return client.answer();
      },
    },
    'half-sent': {
      async open(client) {
        client.send('GET /status HTTP/1.1\r\nHost: localhost\r\n');
      },
      async prove(client) {
        client.send('\r\n');
        return client.answer();
      },
    },
    'at work': {
      async open(client) {
        client.send(head(`GET /?${held} HTTP/1.1`));
        await site.requested('/slow', ++slowRequests);
      },
      async prove(client) {
        release();
        return client.answer();
      },
    },
    'on an event stream': {
      // Each on a connection of its own, before the others are opened.
      async prepare(server, count) {
        const sessions = [];
        for (let i = 0; i < count; i += 1) {
          const initialize = await server.send('/mcp', {
            method: 'POST',
            headers: { host: 'localhost', 'content-type': 'application/json', accept: 'application/json, text/event-stream' },
            body: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'initialize', params: { protocolVersion: '2025-03-26', capabilities: {}, clientInfo: { name: 'bounds', version: '1' } } }),
          });
          sessions.push(initialize.headers['mcp-session-id']);
        }
        return sessions;
      },
      async open(client, server, sessions) {
        client.session = sessions.pop();
        client.send(head('GET /mcp HTTP/1.1', 'Accept: text/event-stream', `Mcp-Session-Id: ${client.session}`));
        await client.begun();
      },
      // Ending the session ends its stream as a whole response, which an evicted one is not.
      async prove(client, server, newcomer) {
        newcomer.send(head('DELETE /mcp HTTP/1.1', `Mcp-Session-Id: ${client.session}`));
        assert.equal(await newcomer.answer(), 202);
        return client.answer();
      },
    },
  };

  for (const bound of [1, 2, 3]) {
    const server = await startServer(t, [...allowLoopback, '--server-enable-mcp', '--server-max-connections', bound, '--server-max-concurrency', 3]);
    const { port } = new URL(server.origin);
    const pid = server.child.pid;
    const quiet = socketsOf(pid);
    for (const [name, kind] of Object.entries(kinds)) {
      for (const full of [false, true]) {
        const count = full ? bound : bound - 1;
        const prepared = await kind.prepare?.(server, count);
        await until(async () => socketsOf(pid) === quiet);
        const others = [];
        for (let i = 0; i < count; i += 1) {
          const client = rawClient(port);
          await kind.open(client, server, prepared);
          others.push(client);
        }
        const subject = `bound ${bound}, ${count} other(s) ${name}`;
        const newcomer = rawClient(port);
        newcomer.send(head('GET /status HTTP/1.1'));
        const answered = newcomer.answer();

        if (full && name === 'at work') {
          // Nobody may be cut, so the newcomer waits for a render to end, and then gets its place.
          assert.equal(newcomer.heads, 0, subject);
          release();
          for (const other of others) assert.equal(await other.answer(), 200, subject);
          assert.equal(await answered, 200, subject);
        } else {
          // Room for the newcomer comes from the longest waiting of the others, and from nobody
          // when there is room already.
          assert.equal(await answered, 200, subject);
          const kept = full ? others.slice(1) : others;
          if (full) assert.equal(await others[0].answer(), 'closed', subject);
          for (const other of kept) assert.equal(await kind.prove(other, server, newcomer), 200, subject);
        }

        for (const client of [...others, newcomer]) client.socket.destroy();
        shut();
        await until(async () => socketsOf(pid) === quiet);
      }
    }
  }
});

test('connections that come at once wait for each other, and none is closed unanswered', async (t) => {
  const server = await startServer(t, ['--server-max-connections', 1]);
  const { port } = new URL(server.origin);
  // Each is accepted before the next, which must not take its place before it has been read.
  for (let round = 0; round < 3; round += 1) {
    const clients = Array.from({ length: 3 }, () => rawClient(port));
    for (const client of clients) client.send(head('GET /status HTTP/1.1'));
    assert.deepEqual(await Promise.all(clients.map((client) => client.answer())), [200, 200, 200], `round ${round}`);
    for (const client of clients) client.socket.destroy();
  }
});

const [DATA, HEADERS, SETTINGS, GOAWAY] = [0, 1, 4, 7];
const [END_STREAM, END_HEADERS] = [1, 4];

/** The frames that the server has sent, as `{type, flags, stream, payload}`. */
function framesOf(bytes) {
  const frames = [];
  for (let at = 0; at + 9 <= bytes.length; at += 9 + bytes.readUIntBE(at, 3)) {
    const payload = bytes.subarray(at + 9, at + 9 + bytes.readUIntBE(at, 3));
    frames.push({ type: bytes[at + 3], flags: bytes[at + 4], stream: bytes.readUInt32BE(at + 5) & 0x7fffffff, payload });
  }
  return frames;
}

/** A connection that speaks HTTP/2 frames by hand. `ended` comes when the server closes. */
function rawHttp2(port, settings = Buffer.alloc(0)) {
  const socket = net.connect(port, '127.0.0.1').on('error', () => {});
  const connection = { socket, received: Buffer.alloc(0) };
  socket.on('data', (chunk) => (connection.received = Buffer.concat([connection.received, chunk])));
  connection.ended = closed(socket);
  connection.frames = () => framesOf(connection.received);
  connection.saw = (type) => until(async () => connection.frames().some((f) => f.type === type) || socket.destroyed);
  socket.write(Buffer.concat([preface, frame(SETTINGS, 0, 0, settings)]));
  return connection;
}

/** The state of the server's side of the connection whose client is `socket`, from the
 * system's table, or null once it has closed. */
function serverSideState(serverPort, socket) {
  const hex = (port) => port.toString(16).toUpperCase().padStart(4, '0');
  const [local, remote] = [`:${hex(serverPort)}`, `:${hex(socket.localPort)}`];
  for (const line of fs.readFileSync('/proc/net/tcp', 'utf8').split('\n').slice(1)) {
    const [, from, to, state] = line.trim().split(/\s+/);
    if (from?.endsWith(local) && to?.endsWith(remote)) return state;
  }
  return null;
}

/** Fails when `promise` is not settled within `seconds`: for bounds of ten seconds or so. */
const within = (seconds, promise, what) =>
  Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error(`${what} took over ${seconds} s`)), seconds * 1000).unref())]);

test('HTTP/2 ends a late head, an evicted connection and a vanished client as HTTP/1.1 does, with GOAWAY', async (t) => {
  const server = await startServer(t, ['--server-enable-schema', '--server-max-connections', 1]);
  const port = +new URL(server.origin).port;

  // A head that never ends holds up the whole connection: it has the ten seconds of any head.
  const late = rawHttp2(port);
  late.socket.write(frame(HEADERS, 0, 1, getFields('/status')));
  await within(40, late.ended, 'a late HTTP/2 head');
  assert.ok(late.frames().some((f) => f.type === GOAWAY));
  // So does part of the preface, or of a frame while no stream is open.
  for (const part of [preface.subarray(0, 22), Buffer.concat([preface, frame(SETTINGS, 0, 0), Buffer.from([0, 0])])]) {
    const socket = net.connect(port, '127.0.0.1').on('error', () => {});
    socket.resume().write(part);
    await within(40, once(socket, 'close'), 'part of a frame');
  }

  // An idle HTTP/2 connection makes room for another, and is told so.
  const idle = rawHttp2(port);
  idle.socket.write(frame(HEADERS, END_STREAM | END_HEADERS, 1, getFields('/status')));
  await until(async () => idle.frames().some((f) => f.type === DATA && f.flags & END_STREAM));
  assertAnswer(await server.send('/status'), 200);
  await idle.ended;
  assert.equal(idle.frames().at(-1).type, GOAWAY);

  // A client that reads nothing more, ends its side and goes: its socket must not stay half open.
  const initialWindowZero = Buffer.from([0, 4, 0, 0, 0, 0]);
  const stalled = rawHttp2(port, initialWindowZero);
  stalled.socket.write(frame(HEADERS, END_STREAM | END_HEADERS, 1, getFields('/openapi.json')));
  await until(async () => stalled.frames().some((f) => f.type === HEADERS));
  stalled.socket.end();
  await stalled.saw(GOAWAY);
  const { localPort } = stalled.socket;
  stalled.socket.destroy();
  await within(45, until(async () => serverSideState(port, { localPort }) === null), 'closing a vanished client');
});

test('a render ends when its client resets, or closes over HTTP/2, and not when it closes over HTTP/1.1', async (t) => {
  const site = await serve(t, { '/hang': () => {} });
  const server = await startServer(t, [...allowLoopback, '--server-enable-prometheus']);
  const port = +new URL(server.origin).port;
  const target = `/?${renderQuery(site.url('/hang'), { timeout: 6 })}`;
  const timedOut = async () => +((await server.send('/metrics')).text.match(/quovix_http_requests_total\{[^}]*status="408"[^}]*\} (\d+)/)?.[1] ?? 0);
  const open = {
    'HTTP/1.1': () => {
      const socket = net.connect(port, '127.0.0.1').on('error', () => {});
      socket.write(head(`GET ${target} HTTP/1.1`));
      return socket;
    },
    'HTTP/2': () => {
      const connection = rawHttp2(port);
      connection.socket.write(frame(HEADERS, END_STREAM | END_HEADERS, 1, getFields(target)));
      return connection.socket;
    },
  };
  // A client that only ends its side over HTTP/1.1 may still be reading, and is answered; over
  // HTTP/2 it cannot even acknowledge a ping, and one that has gone answers the next with a reset.
  for (const [protocol, leave, endsAtOnce] of [
    ['HTTP/1.1', 'close', false],
    ['HTTP/1.1', 'reset', true],
    ['HTTP/2', 'close', true],
    ['HTTP/2', 'reset', true],
  ]) {
    const before = await timedOut();
    const requests = site.requestsTo('/hang').length;
    const socket = open[protocol]();
    await site.requested('/hang', requests + 1);
    if (leave === 'reset') socket.resetAndDestroy();
    else socket.destroy();
    if (endsAtOnce) {
      await until(async () => (await server.send('/status')).text === '0');
      assert.equal(await timedOut(), before, `${protocol} ${leave}`);
    } else {
      await until(async () => (await timedOut()) === before + 1);
    }
  }
});

/** The server's resident memory, in megabytes. */
const residentMegabytes = (pid) => +fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s*(\d+)/)[1] / 1024;

/** Until the server has read all that `session` sent before: it answers pings in order. */
async function caughtUp(session) {
  if (session.connecting) await once(session, 'connect');
  await new Promise((resolve, reject) => session.ping((error) => (error ? reject(error) : resolve())));
}

/** A newcomer's 1.9 MiB upload, sent at full speed; gives its status and reset, and the seconds it took. */
async function newcomerUpload(session) {
  const stream = session.request({ ':method': 'POST', ':path': '/', 'content-type': 'application/json' }, { endStream: false });
  let status = null;
  stream.on('error', () => {}).on('response', (headers) => (status = headers[':status'])).resume();
  stream.end(Buffer.alloc(1_992_294, ' '));
  const began = performance.now();
  await once(stream, 'close');
  return { answer: [status, stream.rstCode], seconds: ((performance.now() - began) / 1000).toFixed(1) };
}

// A sanitized build keeps freed memory aside, so there the figures say nothing.
const measurable = { skip: sanitized && 'a sanitizer keeps freed memory' };

test('HTTP/2 holds no body that nobody reads, and no answers that nobody takes', measurable, async (t) => {
  const server = await startServer(t, ['--server-token-auth', 't0ken', '--server-enable-schema']);
  const pid = server.child.pid;
  const connect = (settings) => http2.connect(server.origin, { settings, maxSessionMemory: 1000 }).on('error', () => {});
  assertAnswer(await server.send('/openapi.json'), 200);
  const before = residentMegabytes(pid);

  // Bodies for a route that takes none, and for a render by a caller without the credential:
  // each is answered at once, and what it sends is dropped.
  const body = Buffer.alloc(2 * 1024 * 1024, 'x');
  const sessions = [connect({}), connect({})];
  const streams = sessions.flatMap((session) =>
    Array.from({ length: 100 }, (_, i) => {
      const stream = session.request({ ':method': 'POST', ':path': i % 2 ? '/status' : '/', 'content-type': 'application/json' }, { endStream: false });
      stream.on('error', () => {});
      return {
        answered: once(stream, 'response').then(([headers]) => headers[':status']),
        ended: closed(stream).then(() => stream.rstCode),
        written: new Promise((resolve) => stream.write(body, resolve)),
      };
    }),
  );
  await Promise.all(streams.map(({ written }) => written));
  await Promise.all(sessions.map(caughtUp));
  const held = residentMegabytes(pid) - before;
  assert.ok(held < 100, `${held} MB held for bodies`);
  assert.deepEqual(new Set(await within(60, Promise.all(streams.map(({ answered }) => answered)), 'answers')), new Set([401, 405]));
  // Once answered, each is asked to stop without error, and what it had no room for is never sent.
  assert.deepEqual(new Set(await Promise.all(streams.map(({ ended }) => ended))), new Set([http2.constants.NGHTTP2_NO_ERROR]));
  for (const session of sessions) assert.ok(session.socket.bytesWritten < 10 * body.length, `${session.socket.bytesWritten} bytes sent`);
  for (const session of sessions) session.destroy();

  // Clients that take nothing of what they ask for.
  const stalled = Array.from({ length: 20 }, () => connect({ initialWindowSize: 0 }));
  for (const session of stalled)
    for (let i = 0; i < 100; i += 1) session.request({ ':path': '/openapi.json' }).on('error', () => {});
  await Promise.all(stalled.map(caughtUp));
  assertAnswer(await server.send('/status'), 200);
  const unsent = residentMegabytes(pid) - before;
  assert.ok(unsent < 100, `${unsent} MB held for answers`);
  for (const session of stalled) session.destroy();
});

test('a request names one host, the one that its route checks', async (t) => {
  const server = await startServer(t, ['--server-enable-mcp', '--server-token-auth', 't0ken']);
  const port = +new URL(server.origin).port;
  // HTTP/1.1 names it once, and no version twice; /mcp would check only the first. A field
  // holds one host, and a port of digits.
  const only = (line, host) => [line, `Host: ${host}`, 'Connection: close', '', ''].join('\r\n');
  for (const [request, status] of [
    ['GET /status HTTP/1.1\r\nConnection: close\r\n\r\n', 400],
    ['GET /status HTTP/1.0\r\n\r\n', 200],
    [head('GET /status HTTP/1.1', 'Host: evil.test', 'Connection: close'), 400],
    [head('GET /mcp HTTP/1.1', 'Host: evil.test', 'Connection: close'), 400],
    [head('GET /mcp HTTP/1.1', 'Connection: close'), 401],
    [only('GET /status HTTP/1.1', 'a, b'), 400],
    [only('GET /mcp HTTP/1.1', 'localhost, evil.test'), 400],
    [only('GET /status HTTP/1.0', 'exa mple'), 400],
    [only('GET /status HTTP/1.1', 'localhost:80:x'), 400],
    [only('GET /status HTTP/1.1', 'localhost:8o'), 400],
    [only('GET /status HTTP/1.1', ''), 400],
    [only('GET /status HTTP/1.1', '[::1]:3000'), 200],
  ]) {
    const socket = net.connect(port, '127.0.0.1').on('error', () => {});
    const chunks = [];
    socket.on('data', (chunk) => chunks.push(chunk)).write(request);
    await once(socket, 'close');
    assert.equal(`${Buffer.concat(chunks)}`.split(' ')[1], `${status}`, request);
  }

  // HTTP/2's authority and a Host field must agree, and the route then sees one host. The
  // status comes first in an answer's fields, from the static table: 200 is 0x88, 400 0x8c.
  const hostField = (value) => Buffer.concat([Buffer.from([0x66, value.length]), Buffer.from(value)]);
  for (const [path, host, status] of [
    ['/status', 'evil.test', 0x8c],
    ['/status', 'localhost', 0x88],
    ['/status', 'Localhost:80', 0x88],
    ['/status', 'localhost:8080', 0x8c],
    ['/mcp', 'evil.test', 0x8c],
  ]) {
    const connection = rawHttp2(port);
    connection.socket.write(frame(HEADERS, END_STREAM | END_HEADERS, 1, Buffer.concat([getFields(path), hostField(host)])));
    await until(async () => connection.frames().some((f) => f.type === HEADERS) || connection.socket.destroyed);
    assert.equal(connection.frames().find((f) => f.type === HEADERS)?.payload[0], status, `${path} ${host}`);
    connection.socket.destroy();
  }

  // Each of them holds one host too. The library resets a stream whose value holds a blank.
  const session = http2.connect(server.origin).on('error', () => {});
  t.after(() => session.destroy());
  const answer = (fields) =>
    new Promise((resolve) => {
      const stream = session.request({ ':path': '/status', ...fields }).on('error', () => {});
      stream.on('response', (headers) => resolve(headers[':status'])).resume();
      stream.on('close', () => resolve(stream.rstCode === http2.constants.NGHTTP2_PROTOCOL_ERROR ? 'reset' : 'closed'));
    });
  for (const [fields, status] of [
    [{ ':authority': 'localhost:80:x' }, 400],
    [{ ':authority': 'localhost:8o' }, 400],
    [{ ':authority': '[::1]:3000' }, 200],
    [{ ':authority': 'a,b' }, 400],
    [{ ':authority': 'a, b' }, 'reset'],
    [{ ':authority': '' }, 'reset'],
    [{ host: 'localhost:80:x' }, 400],
    [{ host: 'a, b' }, 'reset'],
    [{ ':authority': 'localhost', host: 'localhost:8o' }, 400],
    [{ ':authority': 'localhost:8o', host: 'localhost' }, 400],
  ])
    assert.equal(await answer(fields), status, JSON.stringify(fields));
});

test('HTTP/2 uploads all finish, and bodies held past the bound give way', measurable, async (t) => {
  const server = await startServer(t);
  const pid = server.child.pid;
  // Blanks that are no request: the route reads them all, and then answers 400.
  const body = (size) => Buffer.alloc(size, ' ');
  const upload = (session, size, { end = true, declared = false } = {}) => {
    const head = { ':method': 'POST', ':path': '/', 'content-type': 'application/json', ...(declared && { 'content-length': size }) };
    const stream = session.request(head, { endStream: false });
    const result = { status: null, reset: null };
    stream.on('error', () => {}).on('response', (headers) => (result.status = headers[':status'])).resume();
    result.ended = closed(stream).then(() => (result.reset = stream.rstCode));
    // Written once the client has sent it all, or has given up sending.
    result.written = new Promise((resolve) => {
      stream.on('close', resolve);
      if (end) stream.end(body(size), resolve);
      else stream.write(body(size), resolve);
    });
    return result;
  };
  const connect = () => http2.connect(server.origin, { maxSessionMemory: 1000 }).on('error', () => {});

  // A client's own uploads never stand in each other's way, whether or not they declare their length.
  for (const declared of [false, true]) {
    const own = connect();
    const uploads = Array.from({ length: 32 }, () => upload(own, 1_992_294, { declared }));
    await within(60, Promise.all(uploads.map(({ ended }) => ended)), `uploads on one connection, declared ${declared}`);
    assert.deepEqual(uploads.filter(({ status, reset }) => status !== 400 || reset !== 0), [], `declared ${declared}`);
    own.destroy();
  }

  // Clients that send as fast as they are given room, more than the server holds, are never given
  // up: the oldest bodies go on being given room, and finish.
  const senders = Array.from({ length: 60 }, connect);
  const sent = senders.map((session) => upload(session, 1_992_294));
  await within(60, Promise.all(sent.map(({ ended }) => ended)), 'uploads on many connections');
  assert.deepEqual(sent.filter(({ status, reset }) => status !== 400 || reset !== 0), []);
  for (const session of senders) session.destroy();

  // Bodies that never end, more than the server holds: the body whose client has kept it waiting
  // longest gives way, a connection's oldest first, so that another's is taken.
  const before = residentMegabytes(pid);
  const holders = Array.from({ length: 30 }, connect);
  const held = holders.map((session) => [2_500_000, 500_000].map((size) => upload(session, size, { end: false })));
  const givenUp = () => held.flat().filter(({ status }) => status === 408);
  // The newcomer comes once every holder has sent all it will, so that only holders keep it waiting.
  await within(60, Promise.all(held.flat().map(({ written }) => written)), 'the holders sending');
  await within(60, until(async () => givenUp().length > 0), 'a body given up');
  const newcomer = connect();
  const answer = upload(newcomer, 200 * 1024);
  await within(60, answer.ended, 'the newcomer');
  assert.deepEqual([answer.status, answer.reset], [400, 0]);
  const growth = residentMegabytes(pid) - before;
  assert.ok(growth < 100, `${growth} MB held for bodies`);
  assert.ok(givenUp().length < held.flat().length, 'only as many given up as make room');
  await Promise.all(givenUp().map(({ ended }) => ended));
  assert.deepEqual(new Set(givenUp().map(({ reset }) => reset)), new Set([http2.constants.NGHTTP2_NO_ERROR]));
  for (const session of [...holders, newcomer]) session.destroy();
});

const [WINDOW_UPDATE, PADDED, ACK] = [8, 8, 1];
const RST_STREAM = 3;


/**
 * An HTTP/2 client that keeps to the windows that the server gives and pads each DATA frame with
 * 255 bytes. `upload(size)` posts that many blanks to / on a new stream, and gives the first
 * byte of the answer's fields (0x8c is 400), or how far it came once the server has closed.
 */
function paddedUploader(port) {
  const socket = net.connect(port, '127.0.0.1').on('error', () => {});
  const state = { connection: 65535, streams: new Map(), initial: null, answers: new Map(), sent: 0 };
  let received = Buffer.alloc(0);
  let wake = () => {};
  socket.on('data', (chunk) => {
    received = Buffer.concat([received, chunk]);
    for (let size; received.length >= 9 && received.length >= (size = 9 + received.readUIntBE(0, 3)); received = received.subarray(size)) {
      const [type, flags, id, payload] = [received[3], received[4], received.readUInt32BE(5) & 0x7fffffff, received.subarray(9, size)];
      if (type === SETTINGS && !(flags & ACK)) {
        for (let at = 0; at + 6 <= payload.length; at += 6) if (payload.readUInt16BE(at) === 4) state.initial = payload.readUInt32BE(at + 2);
        state.initial ??= 65535;
        socket.write(frame(SETTINGS, ACK, 0));
      } else if (type === WINDOW_UPDATE) {
        const increment = payload.readUInt32BE(0) & 0x7fffffff;
        if (id === 0) state.connection += increment;
        else state.streams.set(id, state.streams.get(id) + increment);
      } else if (type === HEADERS) {
        state.answers.set(id, payload[0]);
      }
    }
    wake();
  });
  socket.on('close', () => {
    state.closed = true;
    wake();
  });
  const change = () => new Promise((resolve) => (wake = resolve));
  socket.write(Buffer.concat([preface, frame(SETTINGS, 0, 0)]));
  const post = Buffer.concat([Buffer.from([0x83, 0x86, 0x84, 0x41]), hpackText('localhost'), Buffer.from([0x5f]), hpackText('application/json')]);
  let next = 1;
  const upload = async (size) => {
    while (state.initial === null) await change();
    const id = next;
    next += 2;
    state.streams.set(id, state.initial);
    socket.write(frame(HEADERS, END_HEADERS, id, post));
    for (let left = size; left > 0;) {
      const room = Math.min(state.connection, state.streams.get(id), 16384) - 256;
      if (room <= 0) {
        if (state.closed) return `closed after ${state.sent} bytes`;
        await change();
        continue;
      }
      const count = Math.min(left, room);
      left -= count;
      state.sent += count;
      state.connection -= count + 256;
      state.streams.set(id, state.streams.get(id) - count - 256);
      const payload = Buffer.concat([Buffer.from([255]), Buffer.alloc(count, ' '), Buffer.alloc(255)]);
      socket.write(frame(DATA, PADDED | (left === 0 ? END_STREAM : 0), id, payload));
    }
    while (!state.answers.has(id) && !state.closed) await change();
    return state.answers.get(id) ?? 'closed';
  };
  return { socket, upload, sent: () => state.sent };
}

test('a small body that comes late beside uploads that fill the connection is answered, and so are they', async (t) => {
  const server = await startServer(t);
  const session = http2.connect(server.origin, { maxSessionMemory: 1000 }).on('error', () => {});
  const post = (length) => {
    const stream = session.request({ ':method': 'POST', ':path': '/', 'content-type': 'application/json', 'content-length': length }, { endStream: false });
    const result = { status: null };
    stream.on('error', () => {}).on('response', (headers) => (result.status = headers[':status'])).resume();
    result.ended = closed(stream).then(() => stream.rstCode);
    result.stream = stream;
    return result;
  };
  // The oldest body needs next to nothing, so the others may take the connection's room; once it
  // is whole, the next oldest must still find room to finish.
  const small = post(10);
  const uploads = Array.from({ length: 31 }, () => post(1_992_294));
  for (const { stream } of uploads) stream.end(Buffer.alloc(1_992_294, ' '));
  await within(60, until(async () => session.socket.bytesWritten > 4 * 1024 * 1024), 'the uploads filling the connection');
  small.stream.end('{"a":1234}');
  await within(60, Promise.all([small, ...uploads].map(({ ended }) => ended)), 'the bodies');
  assert.equal(small.status, 422);
  assert.deepEqual(uploads.filter(({ status }) => status !== 400), []);
  session.destroy();
});

test('near the bound of bodies, uploads that share a slow link on one connection are not given up', async (t) => {
  const server = await startServer(t);
  const port = +server.origin.split(':').at(-1);
  // A link of 200 kB/s to the server, which the client's sixteen uploads share: each of them
  // makes less than 16 KiB of progress in a second, while their connection makes more.
  const link = net.createServer((client) => {
    const upstream = net.connect(port, '127.0.0.1').on('error', () => {});
    upstream.pipe(client);
    client.on('error', () => {}).on('close', () => upstream.destroy());
    client.on('data', (chunk) => {
      client.pause();
      upstream.write(chunk);
      setTimeout(() => client.resume(), (chunk.length / 200_000) * 1000);
    });
  });
  await new Promise((resolve) => link.listen(0, '127.0.0.1', resolve));
  t.after(() => link.close());
  const slow = http2.connect(`http://127.0.0.1:${link.address().port}`, { maxSessionMemory: 1000 }).on('error', () => {});
  const uploads = Array.from({ length: 16 }, () => {
    const stream = slow.request({ ':method': 'POST', ':path': '/', 'content-type': 'application/json', 'content-length': 300_000 }, { endStream: false });
    const result = { status: null };
    stream.on('error', () => {}).on('response', (headers) => (result.status = headers[':status'])).resume();
    result.ended = closed(stream);
    stream.end(Buffer.alloc(300_000, ' '));
    return result;
  });
  await caughtUp(slow);
  // Bodies that never end, more than the server holds, so that others wait for room.
  const fillers = Array.from({ length: 10 }, () => http2.connect(server.origin, { maxSessionMemory: 1000 }).on('error', () => {}));
  const filling = Buffer.alloc(4 * 1024 * 1024, ' ');
  for (const session of fillers)
    for (let i = 0; i < 99; i++) session.request({ ':method': 'POST', ':path': '/', 'content-type': 'application/json' }, { endStream: false }).on('error', () => {}).write(filling);
  await within(120, Promise.all(uploads.map(({ ended }) => ended)), 'the uploads on the slow link');
  assert.deepEqual(uploads.map(({ status }) => status), uploads.map(() => 400));
  for (const session of [slow, ...fillers]) session.destroy();
});

test('HTTP/2 gives back the room that padding takes, so padded uploads finish one after another', async (t) => {
  const server = await startServer(t);
  const client = paddedUploader(+new URL(server.origin).port);
  // Each body of blanks is read whole and answered 400; a stall would leave the answer unsent.
  for (let i = 0; i < 3; i++) assert.equal(await within(30, client.upload(1_992_343), `padded upload ${i}`), 0x8c, `after ${client.sent()} bytes`);
  client.socket.destroy();
});

test('answers that nobody takes cost their connection: past the bound, the one that has taken least goes', async (t) => {
  const server = await startServer(t, ['--server-enable-schema', '--server-max-connections', 200]);
  const port = +new URL(server.origin).port;
  const initialWindowZero = Buffer.from([0, 4, 0, 0, 0, 0]);
  const ask = (connection) => {
    for (let id = 1; id < 20; id += 2) connection.socket.write(frame(HEADERS, END_STREAM | END_HEADERS, id, getFields('/openapi.json')));
  };
  const count = (connection, type) => connection.frames().filter((f) => f.type === type).length;
  const increment = Buffer.alloc(4);
  increment.writeUInt32BE(1);
  // Ten answers of 77 kB on each connection, within its own bound. The first are held first, and
  // its client then takes a byte of each, which is no taking.
  const first = rawHttp2(port, initialWindowZero);
  ask(first);
  await until(async () => count(first, HEADERS) === 10);
  for (let id = 1; id < 20; id += 2) first.socket.write(frame(WINDOW_UPDATE, 0, id, increment));
  await until(async () => count(first, DATA) === 10);
  // More than the server holds, from clients that take nothing.
  const others = Array.from({ length: 99 }, () => rawHttp2(port, initialWindowZero));
  others.forEach(ask);

  // Anyone else is answered, and the trickling connection is the first to go.
  const session = http2.connect(server.origin).on('error', () => {});
  let toldToGo = false;
  session.on('goaway', () => (toldToGo = true));
  const status = session.request({ ':path': '/status' });
  status.on('error', () => {}).resume();
  assert.equal((await within(30, once(status, 'response'), '/status beside answers nobody takes'))[0][':status'], 200);
  await within(30, first.saw(GOAWAY), 'the first connection going');
  assert.ok(!toldToGo, 'the connection that takes its answers stays');
  session.destroy();
  for (const connection of [first, ...others]) connection.socket.destroy();
});

test('a connection that takes its answers a little on each of many streams is not the one that goes', async (t) => {
  const server = await startServer(t, ['--server-enable-schema', '--server-max-connections', 200]);
  const port = +new URL(server.origin).port;
  const initialWindowZero = Buffer.from([0, 4, 0, 0, 0, 0]);
  const windowOf = (bytes) => {
    const increment = Buffer.alloc(4);
    increment.writeUInt32BE(bytes);
    return increment;
  };
  const ask = (connection, from) => {
    for (let id = from; id < from + 20; id += 2) connection.socket.write(frame(HEADERS, END_STREAM | END_HEADERS, id, getFields('/openapi.json')));
  };
  const count = (connection, type) => connection.frames().filter((f) => f.type === type).length;
  // Ten answers of 77 kB, taken a kilobyte of each at a time: the connection takes 10 kB a round,
  // while each of its streams takes 16 kB only every sixteen rounds.
  const steady = rawHttp2(port, initialWindowZero);
  ask(steady, 1);
  await until(async () => count(steady, HEADERS) === 10);
  const ended = () => new Set(steady.frames().filter((f) => f.type === DATA && f.flags & END_STREAM).map((f) => f.stream)).size;
  const taking = setInterval(() => {
    steady.socket.write(frame(WINDOW_UPDATE, 0, 0, windowOf(10 * 1024)));
    for (let id = 1; id < 20; id += 2) steady.socket.write(frame(WINDOW_UPDATE, 0, id, windowOf(1024)));
  }, 100);
  // More than the server holds, from clients that take nothing and now and then end their streams
  // and ask again, so that each of their answers is newer than the steady one's.
  const others = Array.from({ length: 99 }, () => rawHttp2(port, initialWindowZero));
  let next = 1;
  others.forEach((connection) => ask(connection, next));
  const asking = setInterval(() => {
    for (const connection of others)
      for (let id = next; id < next + 20; id += 2) connection.socket.write(frame(RST_STREAM, 0, id, windowOf(8)));
    next += 20;
    others.forEach((connection) => ask(connection, next));
  }, 300);
  try {
    await within(60, until(async () => ended() === 10 || steady.socket.destroyed || count(steady, GOAWAY) > 0), 'the steady answers');
    assert.equal(count(steady, GOAWAY), 0, 'the connection that takes its answers is not told to go');
    assert.equal(ended(), 10);
    assert.ok(others.some((connection) => count(connection, GOAWAY) > 0), 'a connection that takes nothing goes');
  } finally {
    clearInterval(taking);
    clearInterval(asking);
    for (const connection of [steady, ...others]) connection.socket.destroy();
  }
});

test('near the bound of bodies, bodies that hold the room and send nothing give way together, and a newcomer is answered', async (t) => {
  const server = await startServer(t);
  const connect = () => http2.connect(server.origin, { maxSessionMemory: 1000 }).on('error', () => {});
  /** POSTs `body` to / and ends the stream when `end`; keeps the status and the reset. */
  const post = (session, body, end) => {
    const stream = session.request({ ':method': 'POST', ':path': '/', 'content-type': 'application/json' }, { endStream: false });
    const result = { status: null };
    stream.on('error', () => {}).on('response', (headers) => (result.status = headers[':status'])).resume();
    result.ended = closed(stream).then(() => stream.rstCode);
    if (body && end) stream.end(body);
    else if (body) stream.write(body);
    return result;
  };
  // The server's oldest bodies, on connections of their own, which never send a byte; then
  // bodies that never end, sent as fast as they are given room, more than the server holds, each
  // followed by another on its connection once it has passed the bound of a body and been answered.
  const sessions = Array.from({ length: 50 }, connect);
  const empties = sessions.map((session) => post(session, null, false));
  await Promise.all(sessions.map(caughtUp));
  let filling = true;
  const fill = (session) =>
    post(session, Buffer.alloc(4 * 1024 * 1024 + 1, ' '), false).ended.then(() => filling && !session.destroyed && fill(session));
  for (let i = 0; i < 30; i++) {
    const session = connect();
    sessions.push(session);
    for (let j = 0; j < 2; j++) fill(session);
  }
  // Given room one connection at a time, or a few, they would go one a second, or a few.
  const gone = empties.map(({ ended }) => ended.then(() => performance.now()));
  const first = await within(60, Promise.race(gone), 'an empty body giving way');
  const last = Math.max(...(await within(60, Promise.all(gone), 'the empty bodies giving way')));
  assert.ok(last - first < 5000, `the empty bodies gave way over ${(last - first).toFixed(0)} ms`);
  assert.deepEqual(await Promise.all(empties.map(({ ended }) => ended)), empties.map(() => http2.constants.NGHTTP2_NO_ERROR));
  assert.deepEqual(new Set(empties.map(({ status }) => status)), new Set([408]));
  const newcomer = connect();
  sessions.push(newcomer);
  const upload = post(newcomer, Buffer.alloc(1_992_294, ' '), true);
  assert.equal(await within(60, upload.ended, 'the newcomer'), http2.constants.NGHTTP2_NO_ERROR);
  assert.equal(upload.status, 400);
  filling = false;
  for (const session of sessions) session.destroy();
});

test('near the bound of bodies, clients whose bodies stop once they are the oldest do not keep a newcomer waiting', async (t) => {
  const server = await startServer(t);
  const pid = server.child.pid;
  const connect = () => http2.connect(server.origin, { maxSessionMemory: 1000 }).on('error', () => {});
  // Bodies that never end, sent a chunk at a time as fast as they are given room, save that each
  // stops for good once every body begun before it has ended. Each that ends is followed by
  // another on its connection, so that the server always holds more than its bound.
  const fillers = [];
  const ended = [];
  let filling = true;
  const fill = (session) => {
    const stream = session.request({ ':method': 'POST', ':path': '/', 'content-type': 'application/json' }, { endStream: false });
    const filler = { status: null };
    fillers.push(filler);
    stream.on('error', () => {}).on('response', (headers) => (filler.status = headers[':status'])).resume();
    stream.on('close', () => {
      filler.reset = stream.rstCode;
      fillers.splice(fillers.indexOf(filler), 1);
      ended.push(filler);
      if (filling && !session.destroyed) fill(session);
    });
    const chunk = Buffer.alloc(16 * 1024, ' ');
    const next = () => {
      if (fillers[0] !== filler && !stream.closed) stream.write(chunk, next);
    };
    next();
  };
  const before = residentMegabytes(pid);
  const sessions = Array.from({ length: 30 }, connect);
  for (const session of sessions) for (let i = 0; i < 2; i++) fill(session);
  const givenUp = (among) => among.filter((filler) => ended.includes(filler) && filler.status === 408);
  await within(60, until(async () => givenUp(ended).length > 0), 'the server filling');

  // Each body that stops is given up a second later. Those begun after it may all go on, so
  // that they end before many have been given up; given room one connection at a time, the
  // newcomer waits for every body before it to be given up in turn, one a second.
  const ahead = [...fillers];
  const newcomer = connect();
  sessions.push(newcomer);
  const { answer } = await within(60, newcomerUpload(newcomer), 'the newcomer');
  const given = givenUp(ahead).length;
  filling = false;
  t.diagnostic(`${given} of the ${ahead.length} bodies before the newcomer given up while it waited`);
  assert.deepEqual(answer, [400, http2.constants.NGHTTP2_NO_ERROR]);
  assert.ok(given < ahead.length / 4, `${given} of the ${ahead.length} bodies before the newcomer given up while it waited`);
  // A sanitized build keeps freed memory aside, so there the figure says nothing.
  const growth = residentMegabytes(pid) - before;
  if (!sanitized) assert.ok(growth < 100, `${growth} MB held for bodies`);
  assert.deepEqual(new Set(givenUp(ended).map(({ reset }) => reset)), new Set([http2.constants.NGHTTP2_NO_ERROR]));
  for (const session of sessions) session.destroy();
});

test('the bound of bodies holds over connections that hold many, once their turn has passed', measurable, async (t) => {
  const server = await startServer(t);
  const pid = server.child.pid;
  const connect = () => http2.connect(server.origin, { maxSessionMemory: 1000 }).on('error', () => {});
  const post = (session) => {
    const stream = session.request({ ':method': 'POST', ':path': '/', 'content-type': 'application/json' }, { endStream: false });
    stream.on('error', () => {}).resume();
    return stream;
  };
  const piece = Buffer.alloc(100_000, ' ');
  const before = residentMegabytes(pid);
  // On each connection a body that comes at a steady pace, and ends, so that each connection in
  // turn holds the server's oldest; beside it, bodies that are sent as room comes and never end.
  const sessions = Array.from({ length: 30 }, connect);
  const paced = sessions.map(async (session) => {
    const stream = post(session);
    for (let i = 0; i < 9; i++) {
      await new Promise((resolve) => stream.write(piece, resolve));
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    stream.end(piece);
    await once(stream, 'close');
  });
  const others = Buffer.alloc(256 * 1024, ' ');
  for (const session of sessions) for (let i = 0; i < 40; i++) post(session).write(others);
  const peak = () => +fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmHWM:\s*(\d+)/)[1] / 1024 - before;
  await within(120, Promise.race([Promise.all(paced), until(async () => peak() >= 150)]), 'the paced bodies');
  t.diagnostic(`${peak().toFixed(0)} MB at the most`);
  assert.ok(peak() < 150, `${peak().toFixed(0)} MB held for bodies at the most`);
  for (const session of sessions) session.destroy();
});

test('near the bound of bodies, connections whose bodies send their first room and stop give way in turn', async (t) => {
  const server = await startServer(t);
  const connect = () => http2.connect(server.origin, { maxSessionMemory: 1000 }).on('error', () => {});
  const post = (session) => {
    const stream = session.request({ ':method': 'POST', ':path': '/', 'content-type': 'application/json', 'content-length': 4_000_000 }, { endStream: false });
    const result = { status: null };
    stream.on('error', () => {}).on('response', (headers) => (result.status = headers[':status'])).resume();
    result.ended = closed(stream).then(() => ((result.at = performance.now()), stream.rstCode));
    stream.write(Buffer.alloc(32 * 1024, ' '));
    return result;
  };
  // Twenty connections whose many bodies each send the room that a stream has at first, and then
  // nothing, more than the server holds.
  const sessions = Array.from({ length: 20 }, connect);
  const held = sessions.map((session) => Array.from({ length: 99 }, () => post(session)));
  await within(60, until(async () => held.flat().some(({ status }) => status === 408)), 'a body given up');
  const newcomer = connect();
  const { answer } = await within(60, newcomerUpload(newcomer), 'the newcomer');
  assert.deepEqual(answer, [400, http2.constants.NGHTTP2_NO_ERROR]);
  // A connection that keeps the others waiting goes to the back of the line with the rest of its
  // bodies, so the turns pass from one to the next. Were it to keep its turn, it would lose its
  // bodies one a second, and the newcomer would wait for as many seconds as a few hold bodies.
  const lost = held.map((bodies) => bodies.filter(({ at }) => at).length);
  assert.ok(lost.filter(Boolean).length >= 8, `bodies given up on each connection while the newcomer waited: ${lost}`);
  assert.deepEqual(new Set(held.flat().filter(({ at }) => at).map(({ status }) => status)), new Set([408]));
  for (const session of [...sessions, newcomer]) session.destroy();
});

test('near the bound of bodies, a crowd of connections whose bodies have stopped gives way within seconds', async (t) => {
  const server = await startServer(t);
  const connect = () => http2.connect(server.origin, { maxSessionMemory: 1000 }).on('error', () => {});
  // Six hundred connections, each of whose four bodies sends the room that a stream has at first
  // and then nothing, more than the server holds with the window that each may have in flight.
  // Four at a time, with a second each, they would keep a newcomer waiting over a minute.
  const sessions = Array.from({ length: 600 }, connect);
  t.after(() => sessions.forEach((session) => session.destroy()));
  const held = sessions.flatMap((session) => Array.from({ length: 4 }, () => {
    const stream = session.request({ ':method': 'POST', ':path': '/', 'content-type': 'application/json', 'content-length': 4_000_000 }, { endStream: false });
    const result = { status: null };
    stream.on('error', () => {}).on('response', (headers) => (result.status = headers[':status'])).resume();
    result.ended = closed(stream).then(() => (result.reset = stream.rstCode));
    stream.write(Buffer.alloc(32 * 1024, ' '));
    return result;
  }));
  await within(60, until(async () => held.some(({ status }) => status === 408)), 'a body given up');
  const newcomer = connect();
  sessions.push(newcomer);
  const { answer, seconds } = await within(60, newcomerUpload(newcomer), 'the newcomer');
  assert.deepEqual(answer, [400, http2.constants.NGHTTP2_NO_ERROR]);
  t.diagnostic(`the newcomer was answered in ${seconds} s`);
  const gone = held.filter(({ reset }) => reset !== undefined);
  t.diagnostic(`${gone.length} of ${held.length} bodies given up while the newcomer waited`);
  assert.deepEqual(new Set(gone.map(({ status: given, reset }) => `${given} ${reset}`)), new Set(['408 0']));
});

// Connections whose oldest bodies come just fast enough to keep a turn, each taking the pace up on
// its next body once one has all been sent, without waiting for its answer, which a loaded server
// may be slow to give: a trickle that never uses all its room, and one that does.
for (const { pace, piece, every, givenUp } of [
  { pace: 'a trickle', piece: 16 * 1024, every: 900, givenUp: true },
  { pace: 'a steady 128 KiB a second', piece: 32 * 1024, every: 250, givenUp: false },
]) {
  test(`near the bound of bodies, connections whose bodies come at ${pace} do not keep a newcomer waiting`, async (t) => {
    const server = await startServer(t);
    const connect = () => http2.connect(server.origin, { maxSessionMemory: 1000 }).on('error', () => {});
    const post = (session, length, first) => {
      const stream = session.request({ ':method': 'POST', ':path': '/', 'content-type': 'application/json', 'content-length': length }, { endStream: false });
      const result = { stream, status: null, sent: first, length };
      stream.on('error', () => {}).on('response', (headers) => (result.status = headers[':status'])).resume();
      result.ended = closed(stream).then(() => ((result.reset = stream.rstCode), (result.at = performance.now())));
      stream.write(Buffer.alloc(first, ' '));
      return result;
    };
    // The server's oldest bodies, ten on each of four connections, which send the room that a
    // stream has at first and then wait for their turn.
    const tricklers = Array.from({ length: 4 }, connect);
    const fillers = Array.from({ length: 8 }, connect);
    const newcomer = connect();
    t.after(() => [...tricklers, ...fillers, newcomer].forEach((session) => session.destroy()));
    const trickled = tricklers.map((session) => Array.from({ length: 10 }, () => post(session, 2_000_000, 32 * 1024)));
    await Promise.all(tricklers.map(caughtUp));
    const pacing = setInterval(() => {
      for (const bodies of trickled) {
        // What room withheld has kept back is not sent in a burst once room comes.
        if (bodies.some(({ stream, at }) => !at && stream.writableLength > 0)) continue;
        const body = bodies.find(({ at, sent, length }) => !at && sent < length);
        if (!body) continue;
        const count = Math.min(piece, body.length - body.sent);
        body.sent += count;
        if (body.sent < body.length) body.stream.write(Buffer.alloc(count, ' '));
        else body.stream.end(Buffer.alloc(count, ' '));
      }
    }, every);
    t.after(() => clearInterval(pacing));
    // Bodies that stop short of their end, more than the server holds, so that others wait for room.
    // The newcomer comes once the server is near its bound, however much of that the turns sent.
    for (const session of fillers) for (let i = 0; i < 5; i++) post(session, 2_000_000, 1_900_000);
    const written = () => [...tricklers, ...fillers].reduce((sum, session) => sum + (session.socket?.bytesWritten ?? 0), 0);
    await within(60, until(async () => written() > 31 * 1024 * 1024), 'the fillers');

    const upload = post(newcomer, 1_992_294, 0);
    upload.stream.end(Buffer.alloc(1_992_294, ' '));
    const began = performance.now();
    await within(60, upload.ended, 'the newcomer');
    t.diagnostic(`the newcomer was answered in ${((upload.at - began) / 1000).toFixed(1)} s`);
    assert.deepEqual([upload.status, upload.reset], [400, http2.constants.NGHTTP2_NO_ERROR]);
    // Had they kept their turns, the newcomer would have waited for their bodies one after another.
    const whole = trickled.map((bodies) => bodies.filter(({ status, at }) => status === 400 && at > began && at <= upload.at).length);
    assert.ok(whole.every((count) => count <= 1), `bodies that came whole on each connection meanwhile: ${whole}`);
    // Those that ended before it were whole, or were given up as others are.
    const ends = trickled.flat().filter(({ at }) => at && at <= upload.at).map(({ status, reset }) => `${status} ${reset}`);
    assert.deepEqual(ends.filter((end) => end !== '400 0' && end !== '408 0'), []);
    // A trickle goes as one that sends nothing; a steady pace that uses all its room keeps its
    // bodies, and only its turn passes.
    assert.equal(ends.includes('408 0'), givenUp, `the bodies that ended first: ${ends}`);
  });
}

/** The processor time that the server has had, in microseconds, over all its threads. */
const processorTime = (pid) =>
  fs.readdirSync(`/proc/${pid}/task`).reduce((sum, task) => {
    try {
      return sum + +fs.readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ')[0] / 1000;
    } catch {
      return sum; // A thread that has just ended.
    }
  }, 0);

test('near the bound of bodies, what a request costs the server does not grow with the connections', async (t) => {
  const server = await startServer(t, ['--server-max-connections', 1000]);
  const pid = server.child.pid;
  const connect = () => http2.connect(server.origin, { maxSessionMemory: 1000 }).on('error', () => {});
  const holders = Array.from({ length: 9 }, connect);
  const answered = [];
  const post = (session) => {
    const stream = session.request({ ':method': 'POST', ':path': '/', 'content-type': 'application/json' }, { endStream: false });
    stream.on('error', () => {}).on('response', (headers) => answered.push(headers[':status'])).resume();
    return stream;
  };
  const send = (stream, size) => new Promise((resolve) => stream.write(Buffer.alloc(size, ' '), resolve));
  // Bodies that never end hold the server past the point where it withholds room. The oldest one
  // takes it there, and so keeps its room: no connection waits for any, and none is given up.
  const oldest = post(holders[0]);
  await send(oldest, 1_000_000);
  await caughtUp(holders[0]);
  await Promise.all(holders.slice(1).map((session) => send(post(session), 4_000_000)));
  await send(oldest, 3_000_000);
  await Promise.all(holders.map(caughtUp));

  // The server's own time for each of a run of requests, ten at a time, each of which ends a
  // body (of nothing) while the server is past that point.
  const asker = connect();
  await caughtUp(asker);
  const get = () => new Promise((resolve) => asker.request({ ':path': '/status' }).on('error', resolve).on('close', resolve).resume());
  const costOfEach = async (count = 600) => {
    const before = processorTime(pid);
    for (let i = 0; i < count; i += 10) await Promise.all(Array.from({ length: 10 }, get));
    return (processorTime(pid) - before) / count;
  };
  await costOfEach(100);
  const quiet = socketsOf(pid);
  const beside = { few: [await costOfEach()] };
  const idle = Array.from({ length: 900 }, connect);
  await Promise.all(idle.map(caughtUp));
  // The first run may still meet the end of the work of so many new connections.
  beside.many = Math.min(await costOfEach(), await costOfEach());
  for (const session of idle) session.destroy();
  await until(async () => socketsOf(pid) === quiet);
  beside.few.push(await costOfEach());

  // Waking every connection for each makes it cost nine times as much or more beside 900 idle
  // ones. Without that, the same work costs the same within a half either way, and a busy
  // machine slows the runs before, among and after the connections alike.
  const growth = beside.many / Math.max(...beside.few);
  const figures = `${beside.many.toFixed(0)} µs a request beside 900 idle connections, against ${beside.few.map((cost) => cost.toFixed(0))} µs`;
  t.diagnostic(figures);
  assert.ok(growth < 3, figures);
  assert.deepEqual(answered, [], 'bodies given up');
  for (const session of [...holders, asker]) session.destroy();
});
