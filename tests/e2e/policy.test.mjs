import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { connectClient, stdioTransport } from './support/mcp.mjs';
import { attempt, capture, makeDirectory, pageText } from './support/quovix.mjs';
import { until } from './support/server.mjs';
import { html, redirect, reply, serve, typed } from './support/site.mjs';

const script = (source) => typed('text/javascript', source);
const toText = ['-t', 'txt', '-f', 'page.txt'];

/** Makes a site greet every WebSocket with "hello". */
function acceptWebSockets({ server }) {
  server.on('upgrade', ({ headers }, socket) => {
    const key = `${headers['sec-websocket-key']}258EAFA5-E914-47DA-95CA-C5AB0DC85B11`;
    const accept = createHash('sha1').update(key).digest('base64');
    const head = ['HTTP/1.1 101 OK', 'Upgrade: websocket', 'Connection: Upgrade', `Sec-WebSocket-Accept: ${accept}`];
    socket.on('error', () => {}).end(`${head.join('\r\n')}\r\n\r\n\x81\x05hello`, 'latin1');
  });
}

test('robots.txt is obeyed unless it is skipped or unreadable', async (t) => {
  const rules = 'User-agent: *\nDisallow: /p\nAllow: /p/ok$';
  const site = await serve(t, { '/robots.txt': typed('text/plain', rules), '*': 'page' });
  const broken = await serve(t, { '/robots.txt': reply(500, {}, rules), '*': 'page' });

  const refused = await attempt([site.url('/p/x'), ...toText]);
  assert.equal(refused.code, 8);
  assert.match(refused.stderr, /Access disallowed by robots.txt for 127.0.0.1/);
  assert.deepEqual(site.requestsTo('/p/x'), []);
  for (const args of [[site.url('/p/ok')], [site.url('/p/x'), '--skip-robots-txt'], [broken.url('/p/x')]])
    assert.equal(await pageText(args), 'page');
});

test('a host that does not resolve fails only its own request', async (t) => {
  const site = await serve(t, { '/': 'page' });
  // No name server is asked about a label as long as this.
  const result = await attempt([`http://${'a'.repeat(64)}.invalid/`, site.url(), ...toText]);
  assert.equal(result.code, 5);
  assert.match(result.stderr, /DNS resolution failed/);
  assert.deepEqual(fs.readdirSync(result.cwd).map((name) => result.read(name, 'utf8').trim()), ['page']);
});

test('nothing that a page does reaches a blocked address', async (t) => {
  const secret = await serve(t, { '*': 'secret' }, { host: '127.0.0.2' });
  let connections = 0;
  secret.server.on('connection', () => ++connections);
  const reach = `Promise.all([
    fetch('${secret.url()}', { mode: 'no-cors' }).catch(() => {}),
    new Promise((done) => (new WebSocket('ws://127.0.0.2:${secret.port}').onclose = done)),
  ])`;
  const other = await serve(t, { '/': `<script>${reach}.then(() => top.postMessage(0, '*'))</script>` }, { host: '127.0.0.3' });
  const site = await serve(t, {
    '/robots.txt': redirect(secret.url('/robots.txt')),
    '/redirect': redirect(secret.url()),
    '/worker.js': script(`${reach}.then(() => postMessage(0))`),
    '/shared.js': script(`onconnect = ({ ports }) => ${reach}.then(() => ports[0].postMessage(0))`),
    '/service.js': script(`oninstall = (event) => event.waitUntil(${reach})`),
    '/': html(`<body><img src="${secret.url()}"><img src="/redirect"><iframe src="${other.url()}"></iframe>
      <iframe src="${secret.url()}"></iframe><script>
      const message = (target) => new Promise((done) => (target.onmessage = done));
      open('${secret.url()}');
      navigator.serviceWorker.register('/service.js');
      Promise.all([
        message(new WebSocket('ws://' + location.host)), ${reach}, message(window), message(new Worker('/worker.js')),
        message(new SharedWorker('/shared.js').port), navigator.serviceWorker.ready,
      ]).then(([greeting]) => { document.body.append(greeting.data); document.body.id = 'done'; });
      </script>`),
  });
  acceptWebSockets(site);

  const text = await pageText([site.url(), '--block-ip-range', '127.0.0.2/32', '--wait-for', 'css:#done']);
  assert.match(text, /hello/);
  assert.equal(connections, 0);
});

test('speculation rules fetch nothing past the filter, and hold up no navigation', async (t) => {
  const secret = await serve(t, { '*': 'secret' }, { host: '127.0.0.2' });
  const rules = { prefetch: [{ urls: [secret.url('/a'), '/next'] }], prerender: [{ urls: [secret.url('/b')] }] };
  const site = await serve(t, {
    '/': `<script type=speculationrules>${JSON.stringify(rules)}</script>
      <script>onload = () => requestAnimationFrame(() => fetch('/later').then(() => (location = '/next')))</script>`,
    '/next': '<p id=done>next',
  });

  assert.equal(await pageText([site.url(), '--block-ip-range', '127.0.0.2/32', '--wait-for', 'css:#done']), 'next');
  assert.deepEqual(secret.requests, []);
  assert.deepEqual(site.requests.filter(({ headers }) => headers['sec-purpose']), []);
});

test('--block-private-ips knows every spelling of this machine', async (t) => {
  const site = await serve(t, { '*': 'page' });
  const carriers = ['[::127.0.0.1]', '[64:ff9b::]', '[::ffff:0:7f00:1]', '[64:ff9b::7f00:1]', '[64:ff9b:1::7f00:1]', '[2002:7f00:1::]'];
  for (const host of ['localhost', 'app.localhost', '2130706433', '0.0.0.0', '[::ffff:127.0.0.1]', ...carriers]) {
    const result = await attempt([`http://${host}:${site.port}/`, '--block-private-ips', ...toText]);
    assert.equal(result.code, 5, host);
    assert.match(result.stderr, /URL blocked by IP filter/);
  }
  assert.deepEqual(site.requests, []);
});

test('ad-block rules block, allow and hide, and the network log shows it', async (t) => {
  const site = await serve(t, {
    '/rules': typed('text/plain', '/ad*.js\n@@/ad-ok.js\n##:nonsense(\n##.promo'),
    '/': html('<p class=promo>promo</p><script src=/ad1.js></script><script src=/ad-ok.js></script>'),
    '/ad1.js': script('document.write("ad")'),
    '/ad-ok.js': script('document.write("ok")'),
  });
  const args = [site.url(), '--adblock-rules', site.url('/rules'), ...toText, '--network-log'];
  const result = await capture([...args, 'log.json']);
  assert.equal(result.read('page.txt', 'utf8').trim(), 'ok');
  const outcome = (path) => JSON.parse(result.read('log.json')).log.find(({ url }) => url === site.url(path)).outcome;
  assert.deepEqual([outcome('/ad1.js'), outcome('/ad-ok.js')], ['denied:adblock', 'allowed']);

  const unwritable = await attempt([...args, '/dev/full']);
  assert.equal(unwritable.code, 11);
  assert.equal(unwritable.read('page.txt', 'utf8').trim(), 'ok');
});

test('a blocklist must load at start-up, and a server refreshes it', async (t) => {
  const list = path.join(makeDirectory({ list: 'nonsense' }), 'list');
  const failed = await attempt(['data:,x', '--ip-blocklist', list]);
  assert.equal(failed.code, 5);
  assert.match(failed.stderr, /could not load blocklist source '.*': line 1/);

  // The HTTP server blocks loopback anyway, so the MCP server is asked.
  const site = await serve(t, { '/': 'page' });
  fs.writeFileSync(list, '127.0.0.1');
  const refresh = ['--ip-blocklist', list, '--server-update-blocklist-interval', '1'];
  const client = await connectClient(t, stdioTransport(refresh));
  const fields = { url: site.url(), output_type: 'txt', wait_for: 'load', timeout: 120 };
  const render = () => client.callTool({ name: 'render', arguments: fields });
  assert.match((await render()).content[0].text, /URL blocked by IP filter/);
  fs.writeFileSync(list, '# empty');
  await until(async () => !(await render()).isError);
});
