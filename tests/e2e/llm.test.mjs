import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import http from 'node:http';
import { describe, test } from 'node:test';
import Ajv from 'ajv/dist/2020.js';
import { completion, json, screenshotOf, serveModel, withAgent } from './support/model.mjs';
import { assertColour, assertSize, picture } from './support/picture.mjs';
import { attempt, capture, makeDirectory, run, start } from './support/quovix.mjs';
import { assertAnswer, startServer } from './support/server.mjs';
import { hang, html, redirect, reply, serve } from './support/site.mjs';

const page = html(`<body style="height:2000px"><a href="mailto:a@b.test">Mail</a>
  <button style="position:absolute;left:100px;top:1050px;width:200px;height:100px">Buy</button>
  <script>scrollTo(0, 1000)</script>`);
const introduction = 'Here is a screenshot of the current page:';

async function ask(t, connection, ...options) {
  const site = await serve(t, { '/': page });
  const type = options.includes('-t') ? [] : ['-t', 'llm_text'];
  const size = ['-x', 400, '-y', 300];
  return [site.url(), ...type, ...size, '-f', '-', '--llm-format-model', connection, ...options];
}

/** The body with the prompt and the picture, which must be there, replaced by their names. */
const outline = (body) =>
  JSON.parse(
    JSON.stringify(body)
      .replace(/iVBORw0KGgo[^"]+/, 'PNG')
      .replace(/The following is .*\[e\d:button\] \\"Buy\\".*Be concise\./, 'PROMPT'),
  );

describe('providers', { concurrency: 3 }, () => {
  const options =
    'model=m&vision=true&temperature=0.7&max_tokens=9&system_instructions=Be+kind' +
    '&header=X-Team:one&header=X-Team:two&header=Content-Type:text/plain';
  const user = (content) => ({ role: 'user', content });
  const system = { role: 'system', content: 'Be kind' };
  const image = { type: 'image_url', image_url: { url: 'data:image/png;base64,PNG', detail: null } };
  const messages = [system, user(introduction), user([image]), user('PROMPT')];
  const providers = {
    openai: {
      more: '&top_p=0.5&tool=web_search',
      answer: completion('Hello'),
      path: '/chat/completions',
      headers: { authorization: 'Bearer sk-secret' },
      body: {
        messages,
        model: 'm',
        max_completion_tokens: 9,
        web_search_options: { search_context_size: null, user_location: null },
        temperature: 0.7,
        top_p: 0.5,
      },
      refusal: 'openai request failed: limit: Slow down, [FILTERED] (code: 7)',
    },
    groq: {
      more: '&top_p=0.5',
      answer: completion('Hello'),
      path: '/openai/v1/chat/completions',
      body: { messages, model: 'm', max_tokens: 9, temperature: 0.7, top_p: 0.5 },
    },
    anthropic: {
      answer: { content: [{ type: 'text', text: 'Hello' }] },
      path: '/v1/messages',
      headers: { 'x-api-key': 'sk-secret', 'anthropic-version': '2023-06-01' },
      // In ascending order of its keys.
      body: {
        max_tokens: 9,
        messages: [
          user([
            { type: 'text', text: introduction },
            { type: 'image', source: { type: 'base64', media_type: 'image/png', data: 'PNG' } },
            { type: 'text', text: 'PROMPT' },
          ]),
        ],
        model: 'm',
        system: [{ type: 'text', text: 'Be kind', cache_control: { type: 'ephemeral' } }],
        temperature: 0.699999988079071,
      },
      refusal: 'Anthropic returned HTTP 429 Too Many Requests: {"error"',
    },
    google: {
      answer: { candidates: [{ content: { parts: [{ text: 'Hel' }, {}, { text: 'lo' }] } }] },
      path: '/v1beta/models/m:generateContent',
      headers: { 'x-goog-api-key': 'sk-secret' },
      body: {
        contents: [
          {
            role: 'user',
            parts: [{ text: introduction }, { inlineData: { mimeType: 'image/png', data: 'PNG' } }, { text: 'PROMPT' }],
          },
        ],
        systemInstruction: { parts: [{ text: 'Be kind' }] },
        generationConfig: { temperature: 0.7, maxOutputTokens: 9 },
      },
    },
    ollama: {
      answer: { message: { content: 'Hello' } },
      path: '/api/chat',
      headers: { authorization: undefined },
      body: {
        model: 'm',
        messages: [system, user(introduction), { ...user(''), images: ['PNG'] }, user('PROMPT')],
        stream: false,
        options: { temperature: 0.7, num_predict: 9 },
      },
    },
  };

  for (const [name, { more = '', answer, path, headers, body, refusal }] of Object.entries(providers)) {
    test(`${name} is spoken to in its own protocol`, async (t) => {
      const error = { type: 'limit', message: 'Slow down, sk-secret', code: '7' };
      const model = await serveModel(t, answer, json({ error }, 429));
      const args = await ask(t, model.connection(name, options + more));
      assert.equal((await capture(args)).stdout, 'Hello');
      const [request] = model.requests;
      assert.equal(request.url, path);
      const expected = { 'x-team': 'one', 'content-type': 'application/json', ...headers };
      for (const [key, value] of Object.entries(expected)) assert.equal(request.headers[key], value);
      assert.deepEqual(outline(model.sent()), body);
      assert.deepEqual(Object.keys(model.sent()), Object.keys(body), 'in the order of the protocol');
      assert.match(String(request.body), /\[e\d:button\] \\"Buy\\"\\n/, 'the prompt shows no points');
      if (!refusal) return;

      const refused = await attempt(args);
      assert.equal(refused.code, 6);
      assert.ok(refused.stderr.includes(`LLM request failed: Chat request failed: ${refusal}`), refused.stderr);
      assert.doesNotMatch(refused.stderr, /sk-secret/);
    });
  }
});

describe('an answer of no use never passes as success', { concurrency: 3 }, () => {
  const twice = (body) => reply(200, { 'content-type': 'application/json' }, body);
  const parts = (...texts) => ({ candidates: [{ content: { parts: texts.map((text) => ({ text })) } }] });
  const cases = {
    'an empty text': ['openai', completion(''), /LLM request failed: Empty response from LLM/],
    'a blank text': ['google', parts(' \n'), /LLM request failed: Empty response from LLM/],
    'no text before the limit': ['openai', completion('', 9), /truncated at the 9-token/],
    'an error with status 200': ['openai', { error: 'Bad key sk-secret' }, /openai request failed: .*Bad key \[FILTERED\]/],
    'a part that is no text': ['google', parts('Hel', ['lo']), /failed to decode Gemini response: .*parts\/1\/text/],
    'a message that is no object': ['ollama', { message: 'Hello' }, /failed to decode Ollama response/],
    'content given twice': [
      'anthropic',
      twice('{"content":[{"type":"text","text":"Hi"}],"content":[]}'),
      /failed to decode Anthropic response: duplicate field `content` at \/$/m,
    ],
    'a message given twice': [
      'ollama',
      twice('{"message":{"content":"Hi"},"message":{"content":""}}'),
      /failed to decode Ollama response: duplicate field `message` at \/$/m,
    ],
    'the text of a part given twice': [
      'google',
      twice('{"candidates":[{"content":{"parts":[{"text":"Hi","text":"Ho"}]}}]}'),
      /failed to decode Gemini response: duplicate field `text` at \/candidates\/0\/content\/parts\/0$/m,
    ],
    'bytes that are no UTF-8': [
      'anthropic',
      reply(200, {}, Buffer.from('{"content":[{"type":"text","text":"H\xe9"}]}', 'latin1')),
      /failed to decode Anthropic response/,
    ],
  };
  for (const [name, [provider, answer, error]] of Object.entries(cases)) {
    test(name, async (t) => {
      const model = await serveModel(t, answer);
      const { code, stdout, stderr } = await attempt(await ask(t, model.connection(provider, 'max_tokens=9&vision=false')));
      assert.deepEqual([code, stdout], [6, '']);
      assert.match(stderr, error);
    });
  }
});

test('a paused answer is resumed, and the debug log shows the exchange without the key', async (t) => {
  const part = (text, stop_reason) => ({
    content: [{ type: 'server_tool_use' }, { type: 'text', text }],
    stop_reason,
    usage: { input_tokens: 10, output_tokens: 5 },
  });
  const model = await serveModel(t, part('Hel', 'pause_turn'), part('lo', 'end_turn'));
  const connection = model.connection('anthropic', 'tool=web_fetch&header=X-Auth:hidden');
  const result = await capture(await ask(t, connection, '--debug-llm', 'llm.log', '-l', 'trace'));
  assert.equal(result.stdout, 'Hello');
  assert.deepEqual(model.sent().tools, [{ name: 'web_fetch', type: 'web_fetch_20250910' }]);
  assert.deepEqual(model.sent(1).messages[0], model.sent().messages[0]);
  assert.deepEqual(model.sent(1).messages[1], { role: 'assistant', content: part('Hel').content });

  const log = result.read('llm.log', 'utf8');
  assert.match(log, /^═{80}\n\[.*Z\] Formatter \| format\nDuration: \d+\.\d{3}s \| Tokens: 20 prompt \/ 10 completion \/ 30 total \| Vision: yes \(tagged\)\n/);
  assert.match(log, /Config: anthropic:\/\/\*\*\*@127.*\?model=claude-haiku-4-5 \| Format: Text/);
  assert.match(log, /─{80}\nRESPONSE:\nHello\n$/);
  assert.doesNotMatch(log + result.stderr, /sk-secret|hidden/);
  assert.doesNotMatch(log, /link\] "Mail"/);
  assertSize(picture(result.path('llm.log.0000.formatter.format.png')), 400, 300);
});

test('JSON is taken out of its fence and judged, and a cut reply is told from a wrong one', async (t) => {
  const answers = [completion('```json\n{"price": 5}\n```'), completion('{"price": "5"}'), completion('{"pri', 9)];
  const model = await serveModel(t, ...answers);
  const schema = '{"properties":{"price":{"type":"number"}}}';
  const connection = model.connection('openai', 'model=m&max_tokens=9');
  const args = await ask(t, connection, '-t', 'llm_json', '--llm-format-expects', schema);
  assert.equal((await capture(args)).stdout, '{"price": 5}');
  assert.equal(model.sent().messages.length, 1, 'a model without vision gets no picture');
  for (const error of [/JSON schema validation failed: "5" is not of type/, /truncated at the 9-token .*max_tokens=18/]) {
    const { code, stdout, stderr } = await attempt(args);
    assert.deepEqual([code, stdout], [6, '']);
    assert.match(stderr, error);
  }
  const invalid = await run(await ask(t, 'stub', '-t', 'llm_json', '--llm-format-expects', '{"type":5}'));
  assert.equal(invalid.code, 3);
});

test('neither a model name nor a redirect leads the key astray', async (t) => {
  const elsewhere = await serveModel(t, { promptFeedback: { blockReason: 'SAFETY' } });
  const model = await serveModel(t, redirect(elsewhere.url()));
  const { stderr } = await attempt(await ask(t, model.connection('google', 'model=a%3Fb%23%25')));
  assert.match(stderr, /Gemini returned no content: SAFETY/);
  assert.equal(model.requests[0].url, '/v1beta/models/a%3Fb%23%25:generateContent');
  assert.doesNotMatch(JSON.stringify(elsewhere.requests), /sk-secret/);

  const dotted = await attempt(await ask(t, model.connection('google', 'model=../../files')));
  assert.deepEqual([dotted.code, model.requests.length], [6, 1]);
});

test('a signal ends an exchange that the model never answers', async (t) => {
  const model = await serveModel(t, hang);
  const { child, exited } = start(await ask(t, model.connection('ollama'), '--no-timeout'));
  await model.requested('/api/chat');
  child.kill('SIGTERM');
  assert.equal((await exited).code, 4);
});

test('a missing key is found before any page loads, and named once with its variable', async (t) => {
  const site = await serve(t, { '/': page });
  const noKeys = Object.fromEntries(
    ['OPENAI_API_KEY', 'GOOGLE_API_KEY', 'GEMINI_API_KEY', 'HF_TOKEN', 'HUGGINGFACE_API_KEY'].map((name) => [name, '']),
  );
  for (const [options, variables, outcome] of [
    [['--navigator-type', 'openai', '--navigate', 'go'], 'OPENAI_API_KEY', 'Navigator initialization failed'],
    [['--llm-format-model', 'google', '-t', 'llm_text'], 'GOOGLE_API_KEY or GEMINI_API_KEY', 'Invalid LLM format model'],
    [['--navigator-type', 'huggingface', '-t', 'llm_json'], 'HF_TOKEN or HUGGINGFACE_API_KEY', 'Navigator initialization failed'],
  ]) {
    const { code, stderr } = await attempt([site.url(), ...options, '-f', 'out'], { env: noKeys });
    assert.equal(code, 5, stderr);
    assert.equal(stderr.match(/missing API key/g)?.length, 1, stderr);
    assert.match(stderr, new RegExp(`missing API key for \\w+: set ${variables}, or give the key`));
    assert.ok(stderr.endsWith(`Environment setup failed: ${outcome}\n`), stderr);
  }
  assert.deepEqual(site.requests, []);
});

test('the stub answers without a model', async (t) => {
  const { stdout } = await capture(await ask(t, 'stub', '-t', 'llm_json'));
  assert.equal(JSON.parse(stdout).title, 'Stub Page');
});

for (const scale of [1, 2]) {
  test(`an agent is shown labels that fit their elements at scale ${scale}`, async (t) => {
    let image;
    const look = (frame) => {
      image = picture(screenshotOf(frame));
      return 'Invalid.';
    };
    const options = ['--device-scale-factor', scale, '--llm-format-expects', 'valid,invalid'];
    const { stdout, stderr } = await withAgent(await ask(t, 'stdio://3', ...options), [look]);
    assert.equal(stdout, 'invalid', stderr);
    assertSize(image, 400, 300);
    for (const corner of [[100, 50], [299, 149]]) assert.deepEqual(image.at(...corner), [211, 47, 47]);
    assertColour(image, 303, 153, 'white', 2);
  });
}

test('a descriptor that was not inherited is refused, and an agent that left is reported', async (t) => {
  const foreign = await attempt(await ask(t, 'stdio://4'));
  assert.equal(foreign.code, 6);
  assert.match(foreign.stderr, /dup of fd 4 failed/);

  const { child, exited } = start(await ask(t, 'stdio://3', '--no-timeout'), { stdio: ['pipe', 'pipe', 'pipe', 'pipe'] });
  child.stdio[3].destroy();
  const { code, stderr } = await exited;
  assert.equal(code, 6);
  assert.match(stderr, /stdio write failed/);
});

test("a server keeps its key from a caller's host, and that host passes the IP filter", async (t) => {
  const site = await serve(t, { '/': page });
  const own = await serveModel(t, completion('Own'));
  const theirs = await serveModel(t, completion('Theirs'));
  const blocked = await serve(t, {}, { host: '127.0.0.2' });
  const server = await startServer(
    t,
    ['--block-ip-range', '127.0.0.2/32', '--allow-ip-range', '127.0.0.1/32', '--llm-format-model', own.connection('openai', '', '')],
    { env: { OPENAI_API_KEY: 'canary', OPENAI_ORG_ID: 'canary-org' } },
  );
  const format = (llm_format_model) => server.post({ url: site.url(), output_type: 'llm_text', llm_format_model });

  assertAnswer(await format(own.connection('openai', 'model=other', '')), 200, 'Own');
  assert.equal(own.requests[0].headers.authorization, 'Bearer canary');
  assertAnswer(await format(theirs.connection('openai', '', '')), 500);
  assertAnswer(await format(theirs.connection('openai')), 200, 'Theirs');
  const navigator_type = theirs.connection('openai', '', '');
  assertAnswer(await server.post({ url: site.url(), navigate: 'Go', navigator_type }), 500);
  assert.equal(theirs.requests.length, 1);
  assert.doesNotMatch(JSON.stringify(theirs.requests[0].headers), /canary/);

  assertAnswer(await format(`ollama://127.0.0.2:${blocked.port}`), 500);
  assert.deepEqual(blocked.requests, []);
  assert.doesNotMatch(server.stderr(), /canary|sk-secret/);
});

test("a caller's connection that names no host passes the IP filter, and the operator's does not", async (t) => {
  // Ollama's default endpoint, on this machine.
  const asked = [];
  const local = http.createServer((request, response) => {
    asked.push(request.url);
    response.writeHead(200, { 'content-type': 'application/json' }).end('{"message":{"content":"Local"}}');
  });
  const listening = await new Promise((resolve) => local.once('error', () => resolve(false)).listen(11434, '127.0.0.1', () => resolve(true)));
  if (!listening) return t.skip('port 11434 is taken');
  t.after(() => local.close());
  const url = 'data:text/html,<h1>Hi</h1>';
  const format = (server, fields) => server.post({ url, output_type: 'llm_text', ...fields });

  const server = await startServer(t);
  for (const llm_format_model of ['ollama', 'ollama://?model=x', 'ollama:///x?model=x']) {
    assertAnswer(await format(server, { llm_format_model }), 500);
  }
  assertAnswer(await server.post({ url, navigate: 'Go', navigator_type: 'ollama' }), 500);
  assert.match(server.stderr(), /IP address \S+ is in a blocked range/);
  assert.deepEqual(asked, []);

  const operators = await startServer(t, ['--llm-format-model', 'ollama']);
  assertAnswer(await format(operators, {}), 200, 'Local');
  assertAnswer(await format(operators, { llm_format_model: 'ollama://?model=other' }), 200, 'Local');
  assert.deepEqual(asked, ['/api/chat', '/api/chat']);
});

test('an agent answers over named pipes', async (t) => {
  const cwd = makeDirectory();
  execFileSync('mkfifo', ['frames', 'replies'], { cwd });
  const script = 'exec <frames >replies; sed "/^<<END>>$/q" >/dev/null; printf "Piped\\n\\n"';
  const agent = spawn('sh', ['-c', script], { cwd });
  t.after(() => agent.kill());
  const { stdout } = await capture(await ask(t, 'stdio://?read=replies&write=frames'), { cwd });
  assert.equal(stdout, 'Piped');
});

test('--llm-info tries both connections, shows no secret and fits its schema', async (t) => {
  const formatter = await serveModel(t, { models: [{ name: 'models/a' }, { name: 'b' }] });
  const navigator = await serveModel(t, json({}, 401));
  const { stdout } = await run([
    '--llm-info',
    ...['--llm-format-model', formatter.connection('google', 'header=X-Auth:hidden')],
    ...['--navigator-type', navigator.connection('huggingface')],
  ]);
  assert.doesNotMatch(stdout, /sk-secret|hidden/);
  const info = JSON.parse(stdout);
  assert.deepEqual(info.formatter, {
    configured: true,
    source: 'explicit',
    protocol: 'google',
    model: 'gemini-3.7-flash',
    is_default_model: true,
    options: { insecure: 'true' },
    header_names: ['X-Auth'],
    vision: { enabled: true, source: 'pattern_match' },
    valid: true,
    available_models: ['a', 'b'],
  });
  assert.equal(navigator.requests[0].url, '/api/whoami-v2');
  assert.equal(info.navigator.validation_message, 'invalid HuggingFace API key (401 Unauthorized)');
  assert.equal(Object.keys(info.prompts).length, 10);

  // Either name could be the one meant.
  const twice = await serveModel(t, reply(200, { 'content-type': 'application/json' }, '{"data":[{"id":"a","id":"b"}]}'));
  const listed = JSON.parse((await run(['--llm-info', '--llm-format-model', twice.connection('anthropic')])).stdout);
  assert.equal(listed.formatter.valid, false);
  assert.match(listed.formatter.validation_message, /duplicate field `id` at \/data\/0/);

  const validate = new Ajv().compile(JSON.parse((await run(['--llm-info-spec'])).stdout));
  const unparsed = JSON.parse((await run(['--llm-info', '--navigator-type', 'nope'])).stdout);
  assert.equal(unparsed.navigator.parse_error, 'Unknown navigator protocol: nope');
  for (const report of [info, unparsed]) assert.ok(validate(report), JSON.stringify(validate.errors));
});
