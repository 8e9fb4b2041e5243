// Runs every shell example of the README, the guides and the installed skill, against a local site.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { promisify } from 'node:util';

import { completion, json, referenceOf, serveModel } from './support/model.mjs';
import { makeDirectory, program, run } from './support/quovix.mjs';
import { html, serve } from './support/site.mjs';

const skill = (await run(['--install-skill', '.'])).path('quovix');
const documents = { 'the agent guide': (await run(['--agent-help'])).stdout };
for (const name of fs.readdirSync(skill, { recursive: true }).filter((name) => name.endsWith('.md')))
  documents[name] = fs.readFileSync(path.join(skill, name), 'utf8');
for (const name of ['README.md', 'docs/server.md', 'docs/security.md']) documents[name] = fs.readFileSync(name, 'utf8');

// A server goes to the background, on a socket that curl then uses in place of port 3000.
const prelude = `set -e
TOKEN=token PASSWORD=hunter2
quovix() {
  [ "$1" = --server ] || { '${program}' "$@" --process-timeout 120; return; }
  '${program}' "$@" --server-bind-address unix:socket --allow-ip-range 127.0.0.0/8 &
  trap "kill $!; wait $!" EXIT
  until curl -s --unix-socket socket http://localhost/status; do kill -0 $!; sleep 0.05; done
  curl() { command curl --fail --unix-socket socket --url-query timeout=120 "$@"; }
}
`;

const pages = {
  '/': html('<title>Example</title><h1>Heading</h1><p>Text <a href="/more">More</a>'),
  '/more': html('<p>More'),
  '/login': html(`<input aria-label="User"><input type="password" aria-label="Password">
    <button onclick="location = '/account'">Log in</button>`),
  '/account': html('<p>Welcome'),
};
const answers = ['Yes.', 'Yes.', 'FILL', '<User>: credential:user', 'FILL', '<Password>: credential:password', 'CLICK', '<Log in>'];

/** In an answer, `<Name>` stands for the reference that the model was just shown for that control. */
async function serveAnswers(t) {
  const shown = () => String(model.requests.at(-1).body).replaceAll('\\"', '"');
  const route = (answer) => (request, response) =>
    json(completion(answer.replace(/<(.+)>/, (_, name) => referenceOf(shown(), name))))(request, response);
  const model = await serveModel(t, ...answers.map(route));
  return model;
}

describe('the examples', { concurrency: 4 }, () => {
  for (const [name, text] of Object.entries(documents)) {
    test(`of ${name}`, async (t) => {
      const site = await serve(t, pages);
      const model = await serveAnswers(t);
      for (const [, example] of text.matchAll(/^```sh\n([^]*?)^```$/gm)) {
        const cwd = makeDirectory({ 'examples/hello.html': fs.readFileSync('examples/hello.html') });
        const script = example
          .replaceAll('https://example.com', site.origin)
          .replaceAll(' openai ', ` '${model.connection('openai')}' `)
          .replaceAll('127.0.0.1:8000', `127.0.0.1:${model.port}`)
          // These two would build the program and start this test again.
          .replace('scripts/run', 'quovix')
          .replace('scripts/test', '');
        const env = { ...process.env, TMPDIR: makeDirectory() };
        const shell = promisify(execFile)('sh', ['-c', prelude + script], { cwd, env });
        // An example that makes its reader the navigator is told that the goal is reached.
        shell.child.stdin.on('error', () => {}).end('DONE\n<<END>>\n');
        const { stdout } = await shell;
        for (const [, file] of example.matchAll(/ -[fo] (\S+)/g))
          assert.ok((file === '-' ? stdout : fs.readFileSync(path.join(cwd, file))).length > 0, file);
      }
    });
  }
});

test('the documents name no flag that does not exist', async () => {
  const known = (await run(['--help', 'all'])).stdout + ' --help --request-schema --install ';
  for (const [name, text] of Object.entries(documents)) {
    for (const [flag] of text.matchAll(/--[a-z][a-z-]+/g)) assert.ok(known.includes(`${flag} `), `${flag} in ${name}`);
  }
});
