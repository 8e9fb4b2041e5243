// Fixture servers on loopback.
import { once } from 'node:events';
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';

/** A standards-mode page without margins. */
export const html = (body) =>
  `<!doctype html><meta charset="utf-8"><style>body{margin:0}</style>${body}`;

/** Routes that answer in a fixed way. */
export const reply = (status, headers = {}, body = '') => (_, response) =>
  response.writeHead(status, headers).end(body);
export const typed = (type, body) => reply(200, { 'content-type': type }, body);
export const redirect = (location) => reply(302, { location });
export const hang = () => {};

/**
 * Serves `routes` until the test `t` ends. A route is a page's HTML or a handler
 * `(request, response, body)`; `'*'` takes what no other does. `requests` lists what arrived, and
 * `requested(path)` waits for a request to that path.
 */
export async function serve(t, routes, { host = '127.0.0.1', tls } = {}) {
  const requests = [];
  const handle = async (request, response) => {
    const body = Buffer.concat(await request.toArray().catch(() => []));
    const { method, url, headers } = request;
    const path = url.split('?')[0];
    requests.push({ method, url, path, headers, body });
    server.emit('recorded');
    const route = routes[path] ?? routes['*'] ?? reply(404, {}, 'not found');
    const handler = typeof route === 'function' ? route : typed('text/html', route);
    handler(request, response, body);
  };
  const server = tls ? https.createServer(tls, handle) : http.createServer(handle);
  server.setMaxListeners(0);
  await once(server.listen(0, host), 'listening');
  t.after(() => {
    server.close();
    server.closeAllConnections();
  });

  const { port } = server.address();
  const origin = `${tls ? 'https' : 'http'}://${host}:${port}`;
  const requestsTo = (path) => requests.filter((request) => request.path === path);
  const requested = async (path, count = 1) => {
    while (requestsTo(path).length < count) await once(server, 'recorded');
    return requestsTo(path)[count - 1];
  };
  const url = (path = '/') => origin + path;
  return { server, port, origin, url, requests, requestsTo, requested };
}

/** A port that nothing listens on. It is at an address that no fixture uses, so it stays closed. */
export async function closedOrigin() {
  const server = net.createServer();
  await once(server.listen(0, '127.0.0.99'), 'listening');
  const { port } = server.address();
  await once(server.close(), 'close');
  return `http://127.0.0.99:${port}`;
}
