import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import SwaggerParser from '@apidevtools/swagger-parser';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import http from 'node:http';
import path from 'node:path';
import { createInterface } from 'node:readline';
import test from 'node:test';
import { connectClient, stdioTransport } from './support/mcp.mjs';
import { assertColour, picture } from './support/picture.mjs';
import { makeDirectory, run, start } from './support/quovix.mjs';
import { allowLoopback, assertAnswer, startServer } from './support/server.mjs';
import { hang, html, serve, typed } from './support/site.mjs';

const token = ['--server-enable-mcp', '--server-token-auth', 't0ken'];
const bearer = { authorization: 'Bearer t0ken' };
const quickly = { wait_for: 'load', timeout: 120 };
const message = (fields) => JSON.stringify({ jsonrpc: '2.0', ...fields });
const initialize = (protocolVersion) => message({ id: 0, method: 'initialize', params: { protocolVersion } });

const transports = {
  stdio: () => stdioTransport(),
  http: async (t) => {
    const { origin } = await startServer(t, [...token, ...allowLoopback]);
    return new StreamableHTTPClientTransport(new URL('/mcp', origin), { requestInit: { headers: bearer } });
  },
};

for (const [name, makeTransport] of Object.entries(transports)) {
  test(`the official client renders and fetches over ${name}`, async (t) => {
    const site = await serve(t, { '/': html('<body style="background:blue">'), '/hang': hang });
    const client = await connectClient(t, await makeTransport(t));
    const call = (name, fields, options) =>
      client.callTool({ name, arguments: fields }, undefined, { timeout: 180_000, ...options });
    const render = (fields, options) => call('render', { url: site.url(), ...quickly, ...fields }, options);

    assert.deepEqual(client.getServerVersion(), { name: 'quovix', version: '0.28.1' });
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((tool) => tool.name), ['fetch_resource', 'list_emulation_devices', 'render']);
    assert.ok((await call('list_emulation_devices')).structuredContent.result.some(({ id }) => id === 'iPhoneSE3'));

    const [image] = (await render()).content;
    const file = path.join(makeDirectory({ 'a.png': Buffer.from(image.data, 'base64') }), 'a.png');
    assertColour(picture(file), 10, 10, 'blue');

    const [, { uri, size }] = (await render({ output_type: 'pdf' })).content;
    const [{ blob }] = (await client.readResource({ uri })).contents;
    assert.match(atob(blob), /^%PDF/);
    assert.equal(atob(blob).length, size);
    assert.equal((await call('fetch_resource', { uri })).content[0].resource.blob, blob);

    await assert.rejects(client.readResource({ uri: 'quovix://render/../x.pdf' }), { code: -32602 });
    await assert.rejects(client.readResource({ uri: uri.replace('.pdf', '.mp4') }), { code: -32002 });
    await assert.rejects(call('Render'), { code: -32602 });
    for (const [result, text] of [
      [await call('fetch_resource', { uri: 'quovix://render/../x.pdf' }), /is not a recognized quovix resource/],
      [await call('render'), /^failed to deserialize parameters: /],
      [await render({ url: 'file:///etc/hostname' }), /^Bad request: /],
      [await render({ navigate: 'go', navigator_type: 'stdio://3' }), /^Bad request: .*stdio/],
      [await render({ url: site.url('/missing') }), /^Upstream returned HTTP status 404$/],
    ]) {
      assert.ok(result.isError);
      assert.match(result.content[0].text, text);
    }

    const cancel = new AbortController();
    const slow = render({ url: site.url('/hang') }, { signal: cancel.signal });
    await site.requested('/hang');
    await client.ping();
    cancel.abort();
    await assert.rejects(slow);
  });
}

test('a data: page as long as a caller may give loads, and is told no path', async (t) => {
  const client = await connectClient(t, stdioTransport());
  const render = (url) =>
    client.callTool({ name: 'render', arguments: { url, output_type: 'markdown', ...quickly } }, undefined, {
      timeout: 180_000,
    });
  // The browser itself refuses to open a data: URL of more than 2 MiB.
  const head = 'data:text/html,<p id="where"></p><script>where.textContent = location.href</script><!--';
  const longest = head + 'x'.repeat(10 * 1024 * 1024 - head.length);
  const loaded = await render(longest);
  assert.ok(!loaded.isError, loaded.content[0].text);
  assert.equal(loaded.content[0].text.trim(), 'file:///page.html');
  const refused = await render(`${longest}x`);
  assert.ok(refused.isError);
  assert.match(refused.content[0].text, /Data URI size 10485761 bytes exceeds maximum of 10MB/);
});

test('standard output carries only replies, and the end of the input ends the run', async () => {
  const lines = [
    // Before the handshake, as after it, a line that is refused gets its answer.
    'not json',
    '[]',
    message({ id: 'early', method: 'nope' }),
    message({ id: 'soon', method: 'tools/list' }),
    message({ id: 'half', method: 'initialize' }),
    initialize('1999-01-01'),
    '{',
    '[]',
    message({ method: 'notifications/unheard-of' }),
    message({ id: 'a', method: 'logging/setLevel' }),
    // Two members of one name, which no object of JavaScript can hold.
    message({ id: 'b', method: 'tools/call', params: { name: 'render', arguments: 'twice' } })
      .replace('"twice"', '{"url":"a","url":"b"}'),
  ];
  const { code, stdout } = await run(['--mcp-local-server', '--log-level', 'debug'], { input: lines.join('\n') });
  assert.equal(code, 0);
  // Each request is answered when it is done, so the replies may come in any order.
  const inOrder = (replies) => replies.sort((a, b) => JSON.stringify(a).localeCompare(JSON.stringify(b)));
  assert.deepEqual(
    inOrder(
      stdout
        .trimEnd()
        .split('\n')
        .map(JSON.parse)
        .map(({ id, result, error }) => [id, result?.protocolVersion ?? result?.content[0].text ?? error.code]),
    ),
    inOrder([
      [null, -32700],
      [null, -32600],
      ['early', -32601],
      ['soon', -32600],
      ['half', -32602],
      [0, '2025-11-25'],
      [null, -32700],
      [null, -32600],
      ['a', -32601],
      ['b', 'failed to deserialize parameters: duplicate field `url`'],
    ]),
  );
});

test('a client that stops reading stalls no render, and leaves nothing when it goes', async (t) => {
  const site = await serve(t, { '/hang': hang });
  const { child, exited } = start(['--mcp-local-server'], { input: null });
  child.stdout.pause();
  const lists = Array.from({ length: 100 }, (_, id) => message({ id: id + 1, method: 'tools/list' }));
  const params = { name: 'render', arguments: { url: site.url('/hang'), ...quickly } };
  child.stdin.write([initialize('2025-06-18'), ...lists, message({ id: 'r', method: 'tools/call', params }), ''].join('\n'));
  await site.requested('/hang');
  child.stdout.destroy();
  child.stdin.end();
  assert.equal((await exited).code, 0);
});

test('a client that goes while no reply is due ends the session at once', async (t) => {
  const site = await serve(t, { '/hang': hang });
  // Killed long before the render's own time-out, were that what ended it.
  const { child, exited } = start(['--mcp-local-server'], { input: null, timeout: 60_000 });
  const params = { name: 'render', arguments: { url: site.url('/hang'), ...quickly } };
  child.stdin.write([initialize('2025-06-18'), message({ id: 'r', method: 'tools/call', params }), ''].join('\n'));
  await site.requested('/hang');
  child.stdout.destroy();
  child.stdin.end();
  assert.equal((await exited).code, 0);
});

test('a client that closes its input still gets the answers to what it asked', async (t) => {
  // The page is slower than the time that the last replies are given to be written.
  const site = await serve(t, { '/slow': (...exchange) => setTimeout(typed('text/plain', 'Late'), 3000, ...exchange) });
  const { child, exited } = start(['--mcp-local-server'], { input: null });
  const params = { name: 'render', arguments: { url: site.url('/slow'), output_type: 'txt', ...quickly } };
  child.stdin.write([initialize('2025-06-18'), message({ id: 'r', method: 'tools/call', params }), ''].join('\n'));
  await site.requested('/slow');
  child.stdin.end();
  const { code, stdout } = await exited;
  assert.equal(code, 0);
  const [, rendered] = stdout.trimEnd().split('\n').map(JSON.parse);
  assert.equal(rendered.id, 'r');
  assert.equal(rendered.result.content[0].text.trim(), 'Late');
});

test("the operator's own agent answers in local mode, and a caller cannot name one", async (t) => {
  const site = await serve(t, { '/': html('<p>Hello') });
  const args = ['--mcp-local-server', '--llm-format-model', 'stdio://3'];
  const { child, exited } = start(args, { input: null, stdio: ['pipe', 'pipe', 'pipe', 'pipe'] });
  const agent = child.stdio[3];
  createInterface(agent).on('line', (line) => line === '<<END>>' && agent.write('From the agent\n<<END>>\n'));
  const replies = createInterface(child.stdout)[Symbol.asyncIterator]();
  const ask = async (line) => {
    child.stdin.write(`${line}\n`);
    return JSON.parse((await replies.next()).value).result;
  };
  const render = (id, fields) => {
    const params = { name: 'render', arguments: { url: site.url(), output_type: 'llm_text', ...quickly, ...fields } };
    return ask(message({ id, method: 'tools/call', params }));
  };

  await ask(initialize('2025-11-25'));
  assert.deepEqual((await render(1)).content, [{ type: 'text', text: 'From the agent' }]);
  for (const fields of [{ llm_format_model: 'stdio://3' }, { navigate: 'go', navigator_type: 'stdio://?read=a&write=b' }]) {
    const refused = await render(2, fields);
    assert.ok(refused.isError);
    assert.match(refused.content[0].text, /^Bad request: .*stdio/);
  }
  child.stdin.end();
  assert.equal((await exited).code, 0);
});

test('/mcp refuses strangers and malformed requests', async (t) => {
  const server = await startServer(t, token);
  const usual = { ...bearer, accept: 'application/json, text/event-stream', 'content-type': 'application/json' };
  const send = (body, headers, method = 'POST') => server.send('/mcp', { method, body, headers: { ...usual, ...headers } });
  const opened = await send(initialize('2025-06-18'));
  assertAnswer(opened, 200, /^data: .*"protocolVersion":"2025-06-18"/m);
  const session = { 'mcp-session-id': opened.headers['mcp-session-id'] };
  const ping = message({ id: 1, method: 'ping' });

  for (const [body, headers, status, text, method] of [
    [ping, session, 200, /"result":\{\}/],
    [ping, { ...session, authorization: 'Bearer wrong' }, 401, ''],
    [ping, { ...session, host: 'evil.test' }, 403, 'Forbidden: Host header is not allowed'],
    [ping, { ...session, origin: 'http://evil.test' }, 403, 'Forbidden: Origin header is not allowed'],
    [ping, {}, 400, 'Bad Request: Session ID is required'],
    [ping, { 'mcp-session-id': 'made-up' }, 404, 'Not Found: Session not found'],
    [ping, { ...session, accept: 'application/json' }, 406],
    [ping, { ...session, 'content-type': 'text/plain' }, 415],
    [ping, session, 405, 'Method Not Allowed', 'PUT'],
    ['{', session, 400, /-32700/],
    [ping.padEnd(2 ** 22 + 1), session, 413, 'Payload Too Large: request body exceeds 4194304 bytes'],
    [undefined, session, 202, '', 'DELETE'],
    [ping, session, 404],
  ])
    assertAnswer(await send(body, headers, method), status, text);
  assertAnswer(await server.send('/mcp'), 401);
});

test('a newer event stream of a session ends the one before, which a lost client needs', async (t) => {
  const server = await startServer(t, token);
  const usual = { ...bearer, accept: 'application/json, text/event-stream', 'content-type': 'application/json' };
  const opened = await server.send('/mcp', { method: 'POST', body: initialize('2025-06-18'), headers: usual });
  const session = { ...usual, 'mcp-session-id': opened.headers['mcp-session-id'] };
  const listen = async () => {
    const request = http.get(new URL('/mcp', server.origin), { headers: session, agent: false });
    const [response] = await once(request, 'response');
    assert.equal(response.statusCode, 200);
    response.setEncoding('utf8');
    return { text: response.toArray().then((pieces) => pieces.join('')) };
  };
  const older = await listen();
  const newer = await listen();
  assert.equal(await older.text, 'retry: 3000\n\n');
  // The newer one holds until its session ends.
  assertAnswer(await server.send('/mcp', { method: 'DELETE', headers: session }), 202, '');
  assert.equal(await newer.text, 'retry: 3000\n\n');
});

test('/openapi.json is a valid document', async (t) => {
  const server = await startServer(t, ['--server-enable-schema']);
  const document = JSON.parse((await server.send('/openapi.json')).text);
  assert.equal(document.paths['/'].get.parameters.length, 102);
  // Each answer that the render routes give is documented.
  const documented = (method) => Object.keys(document.paths['/'][method].responses).map(Number);
  const send = (body, type = 'application/json') =>
    server.send('/', { method: 'POST', headers: { 'content-type': type }, body });
  const answers = [
    await send('{}', 'text/plain'),
    await send('{'),
    await send(JSON.stringify({ url: 'http://127.0.0.1/', unheard_of: 1 })),
    await send(' '.repeat(2 ** 21 + 1)),
    await server.post({ url: 'http://127.0.0.1:9/' }),
  ];
  assert.deepEqual(answers.map((answer) => answer.status), [415, 400, 422, 413, 403]);
  for (const { status } of answers) assert.ok(documented('post').includes(status), `POST ${status}`);
  // The parser wants a licence's identifier or URL, both of which OpenAPI leaves optional.
  delete document.info.license;
  await SwaggerParser.validate(document);
});
