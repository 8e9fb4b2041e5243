// Runs quovix as an HTTP server.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { start } from './quovix.mjs';

export const allowLoopback = ['--allow-ip-range', '127.0.0.0/8'];

/** A query that renders `url` soon, with a time-out that only a hang reaches. */
export const renderQuery = (url, fields = {}) =>
  new URLSearchParams({ url, wait_for: 'load', timeout: 120, ...fields }).toString();

/** Sends exactly this request; gives `{status, headers, bytes, text}`. */
export function exchange(address, target, { body, ...options } = {}) {
  return new Promise((resolve, reject) => {
    const length = body === undefined ? {} : { 'content-length': Buffer.byteLength(body) };
    const headers = { ...length, ...options.headers };
    const request = http.request({ ...address, path: target, agent: false, ...options, headers });
    request.on('error', reject).end(body);
    request.on('response', (response) =>
      response.toArray().then((chunks) => {
        const bytes = Buffer.concat(chunks);
        const { statusCode: status, headers } = response;
        resolve({ status, headers, bytes, get text() { return `${bytes}`; } });
      }, reject),
    );
  });
}

/** Waits for a state that can only be seen by asking. */
export async function until(holds) {
  while (!(await holds())) await new Promise((resolve) => setTimeout(resolve, 20));
}

/** Starts a server, on a free port or at `socket`, that must exit cleanly when the test ends. */
export async function startServer(t, args = [], { socket, ...options } = {}) {
  const bind = socket ? ['--server-bind-address', `unix:${socket}`] : ['--server-bind-port', 0];
  const process = start(['--server', '--log-level', 'info', ...bind, ...args], options);
  const stop = async () => {
    process.child.kill('SIGTERM');
    const { code, stderr } = await process.exited;
    assert.equal(code, 0, stderr);
  };
  t.after(stop);

  const [, port] = await process.logged(/Server listening on (?:Unix|\S+:(\d+))/);
  const address = socket ? { socketPath: socket } : { host: '127.0.0.1', port };
  const send = (target, options) => exchange(address, target, options);
  return {
    ...process,
    stop,
    send,
    origin: `http://127.0.0.1:${port}`,
    get: (url, fields, options) => send(`/?${renderQuery(url, fields)}`, options),
    post: (fields, headers) =>
      send('/', {
        method: 'POST',
        headers: { 'content-type': 'application/json', ...headers },
        body: JSON.stringify({ wait_for: 'load', timeout: 120, ...fields }),
      }),
    /** What lies directly in the run's temporary directory. */
    runFiles: () =>
      fs
        .readdirSync(process.temp)
        .filter((name) => name.startsWith('quovix-'))
        .flatMap((name) => fs.readdirSync(path.join(process.temp, name))),
  };
}

export function assertAnswer(response, status, text) {
  assert.equal(response.status, status, response.text.slice(0, 500));
  if (text instanceof RegExp) assert.match(response.text, text);
  else if (text !== undefined) assert.equal(response.text, text);
}
