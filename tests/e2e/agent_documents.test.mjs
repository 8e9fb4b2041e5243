// Runs every shell example of the agent guide and of the installed skill, against a local site.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { promisify } from 'node:util';

import { makeDirectory, program, run } from './support/quovix.mjs';
import { html, serve } from './support/site.mjs';

const skill = (await run(['--install-skill', '.'])).path('quovix');
const documents = { 'the agent guide': (await run(['--agent-help'])).stdout };
for (const name of fs.readdirSync(skill, { recursive: true }).filter((name) => name.endsWith('.md')))
  documents[name] = fs.readFileSync(path.join(skill, name), 'utf8');

const prelude = `set -e; quovix() { '${program}' "$@" --process-timeout 120; }\n`;

describe('the examples', { concurrency: 4 }, () => {
  for (const [name, text] of Object.entries(documents)) {
    test(`of ${name}`, async (t) => {
      const site = await serve(t, {
        '/': html('<title>Example</title><h1>Heading</h1><p>Text <a href="/more">More</a>'),
        '/more': html('<p>More'),
      });
      for (const [, example] of text.matchAll(/^```sh\n([^]*?)^```$/gm)) {
        const cwd = makeDirectory();
        const script = prelude + example.replaceAll('https://example.com', site.origin);
        const shell = promisify(execFile)('sh', ['-c', script], { cwd, env: { ...process.env, TMPDIR: makeDirectory() } });
        // An example that makes its reader the navigator is told that the goal is reached.
        shell.child.stdin.on('error', () => {}).end('DONE\n<<END>>\n');
        const { stdout } = await shell;
        for (const [, file] of example.matchAll(/ -f (\S+)/g))
          assert.ok((file === '-' ? stdout : fs.readFileSync(path.join(cwd, file))).length > 0, file);
      }
    });
  }
});

test('the documents name no flag that does not exist', async () => {
  const known = (await run(['--help', 'all'])).stdout + ' --help --request-schema ';
  for (const [name, text] of Object.entries(documents)) {
    for (const [flag] of text.matchAll(/--[a-z][a-z-]+/g)) assert.ok(known.includes(`${flag} `), `${flag} in ${name}`);
  }
});
