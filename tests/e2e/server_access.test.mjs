import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createHmac } from 'node:crypto';
import { once } from 'node:events';
import http2 from 'node:http2';
import test from 'node:test';
import { assertAnswer, exchange, startServer } from './support/server.mjs';

const signing = ['--server-signed-url', 'hmac-sha256:s3cret'];
const basic = (credential) => ({ authorization: `Basic ${btoa(credential)}` });
const bearer = { authorization: 'Bearer t0ken' };
const inSeconds = (seconds) => Math.floor(Date.now() / 1000) + seconds;

function signed(fields) {
  const query = new URLSearchParams(fields);
  query.sort();
  return `/?${query}&signature=${createHmac('sha256', 's3cret').update(`${query}`).digest('hex')}`;
}

test('a signature stands in for a missing credential, never for a wrong one', async (t) => {
  const limits = ['--server-signed-url-max-age', 600, '--server-basic-auth', 'u:p'];
  const server = await startServer(t, [...signing, ...limits]);
  const fields = { url: 'a b', diagnostics: true };
  const valid = signed({ ...fields, expires: inSeconds(300) });

  for (const [target, headers, status, text, challenge] of [
    [valid, {}, 200],
    ['/?url=a&diagnostics=1', basic('u:p'), 200],
    [valid, basic('u:wrong'), 401, '', 'Basic'],
    ['/?url=a', {}, 401, 'Missing signature', 'Basic'],
    ['/assets?file=a', {}, 401, 'Missing signature', 'Basic'],
    [`${valid}&full_page=1`, {}, 403, 'Invalid signature', 'Basic'],
    [signed({ ...fields, expires: inSeconds(-1) }), {}, 403, 'Signed URL has expired', 'Basic'],
    [signed(fields), {}, 403, 'Missing required expires parameter', 'Basic'],
    [signed({ ...fields, expires: inSeconds(6000) }), {}, 403, 'Expires too far in future'],
    ['/status', {}, 200, '0'],
  ]) {
    const response = await server.send(target, { headers });
    assertAnswer(response, status, text);
    assert.equal(response.headers['www-authenticate'], challenge, target);
  }
  assertAnswer(await server.post(fields), 401, '');

  const rendered = await server.post({ url: 'data:,x', with_network_log: true }, basic('u:p'));
  assertAnswer(await server.send(rendered.headers.link.match(/^<(.*)>/)[1]), 200, /"log"/);
});

test('the scheme of a credential is of any case, the credential of exactly one', async (t) => {
  const server = await startServer(t, ['--server-token-auth', 't0ken']);
  for (const [authorization, status] of [
    ['Bearer t0ken', 200],
    ['bearer t0ken', 200],
    ['BEARER   t0ken', 200],
    ['Bearer T0KEN', 401],
    ['Bearer', 401],
    ['Bearert0ken', 401],
    ['Basic t0ken', 401],
  ]) {
    assertAnswer(await server.send('/?url=a&diagnostics=1', { headers: { authorization } }), status, undefined);
  }

  // Over HTTP/2 a body is let in only for a caller who may send it, and the others are told why.
  const session = http2.connect(server.origin);
  const post = async (headers, body) => {
    const stream = session.request({ ':method': 'POST', ':path': '/', 'content-type': 'application/json', ...headers });
    stream.end(body);
    const [[response], chunks] = await Promise.all([once(stream, 'response'), stream.toArray()]);
    return { status: response[':status'], text: `${Buffer.concat(chunks)}` };
  };
  const body = JSON.stringify({ url: 'a', diagnostics: true });
  assertAnswer(await post({ authorization: 'bearer t0ken' }, body), 200, /quovix/);
  assertAnswer(await post({ authorization: 'Bearer wrong' }, body), 401, '');
  assertAnswer(await post({ authorization: 'Bearer t0ken' }, '{'), 400, /^Failed to parse the request body as JSON/);
  session.close();
});

test('with signing alone, POST is open and a link purges only what it names', async (t) => {
  const server = await startServer(t, [...signing, '--server-cache']);
  const signature = '984d154c03c82f62b67eee341a20b6b8113269837244fdd6e2ed48b7f17f479f';
  const query = 'url=a%20b~*&expires=4102444800&diagnostics=true';
  assertAnswer(await server.send(`/?${query}&signature=${signature}`), 200);
  assert.equal((await server.send(`/?${query}`)).headers['x-signature-required'], 'true');
  assertAnswer(await server.post({ url: 'a', diagnostics: true }), 200);

  const purge = (url) => server.send(signed({ url: 'a' }), { method: 'DELETE', body: JSON.stringify({ url }) });
  assertAnswer(await purge('b'), 403, 'Invalid signature');
  assertAnswer(await purge('a'), 410);
});

test('metrics count requests under a fixed set of labels', async (t) => {
  const auth = ['--server-token-auth', 't0ken', '--server-prometheus-auth', 'm:m'];
  const listener = ['--server-prometheus-bind-address', '127.0.0.1', '--server-prometheus-bind-port', 0];
  const server = await startServer(t, ['--server-enable-prometheus', ...auth, ...listener]);
  const [, port] = await server.logged(/Prometheus metrics listening on \S+:(\d+)/);
  const scrape = (headers) => exchange({ host: '127.0.0.1', port }, '/metrics', { headers });

  assertAnswer(await server.post({ url: 'data:,x', output_type: 'markdown' }, bearer), 200);
  assertAnswer(await server.get('http://127.0.0.1/', { cookie: 'a=hush' }, { headers: bearer }), 403);
  assertAnswer(await server.get('data:,x'), 401);
  assertAnswer(await server.send('/metrics', { headers: bearer }), 404);
  assertAnswer(await server.send('/random', { method: 'PURGE' }), 404);
  assertAnswer(await scrape(bearer), 401);

  const { text } = await scrape(basic('m:m'));
  const lines = text.split('\n');
  for (const line of [
    'quovix_requests_total{endpoint="post",format="md",outcome="success"} 1',
    'quovix_requests_total{endpoint="get",format="png",outcome="error"} 1',
    'quovix_auth_failures_total{endpoint="get",format="png",reason="missing_credentials"} 1',
    'quovix_auth_failures_total{endpoint="metrics",format="none",reason="invalid_credentials"} 1',
    'quovix_request_duration_seconds_count{cache="miss",format="md",status="200"} 1',
    'quovix_http_requests_total{endpoint="unmatched",method="OTHER",status="404"} 1',
    'quovix_requests_in_flight 0',
  ])
    assert.ok(lines.includes(line), `${line} is not in\n${lines.join('\n')}`);
  assert.doesNotMatch(server.stderr(), /hush|t0ken/);

  // The exposition parses, and its only lint is the help text that these go without.
  const lint = await new Promise((resolve) => {
    const promtool = execFile('promtool', ['check', 'metrics'], (error, _, stderr) =>
      resolve({ code: error?.code ?? 0, stderr }),
    );
    promtool.stdin.end(text);
  });
  const bare = ['auth_failures_total', 'requests_in_flight', 'requests_queued', 'requests_total'];
  assert.deepEqual(lint, { code: 3, stderr: bare.map((name) => `quovix_${name} no help text\n`).join('') });
});
