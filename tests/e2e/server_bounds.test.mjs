import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import test from 'node:test';
import { allowLoopback, assertAnswer, renderQuery, startServer, until } from './support/server.mjs';
import { html, serve } from './support/site.mjs';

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
