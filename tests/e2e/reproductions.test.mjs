// The commands of a diagnostics report, pasted into a shell, must give the capture that was asked for.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';

import { makeDirectory, program, run } from './support/quovix.mjs';
import { allowLoopback, startServer } from './support/server.mjs';
import { html, serve } from './support/site.mjs';

// The awaited element exists only once the injected script has run.
const page = html(`<a></a><script>
  function x(text) { document.querySelector('a').innerHTML = '<b>got ' + text + '</b>'; }
</script>`);

async function assertEachCommandCaptures(report) {
  const commands = [...report.matchAll(/^# (?:CLI|curl) .*:\n([^]*?)\n\n/gm)].map((match) => match[1]);
  assert.equal(commands.length, 3, report);
  for (const command of commands) {
    const cwd = makeDirectory();
    const env = { ...process.env, PATH: `${path.dirname(program)}:${process.env.PATH}`, TMPDIR: makeDirectory() };
    await promisify(execFile)('sh', ['-c', command], { cwd, env });
    const outputs = fs.readdirSync(cwd).map((name) => fs.readFileSync(path.join(cwd, name), 'utf8').trim());
    assert.deepEqual(outputs, ['**got y**'], command);
  }
}

test("the reproductions of a command line", async (t) => {
  const [site, server] = await Promise.all([serve(t, { '/': page }), startServer(t, allowLoopback)]);
  const { stdout } = await run([
    '--diagnostics', site.url("/?a=1&b='"), '-t', 'markdown', '--markdown-no-title', '--platform', '',
    '--wait-for', 'css:a > b', '--javascript', "x('y')", '--process-timeout', 120,
  ]);
  await assertEachCommandCaptures(stdout.replaceAll('http://localhost:3000', server.origin));
});

test('the reproductions of a request to a server on a Unix socket', async (t) => {
  const socket = path.join(makeDirectory(), 'a b.sock');
  const [site, server] = await Promise.all([serve(t, { '/': page }), startServer(t, allowLoopback, { socket })]);
  const { text } = await server.post({
    diagnostics: true,
    url: site.url(),
    output_type: 'md',
    markdown_no_title: true,
    wait_for: 'css:a > b',
    javascript: "x('y')",
  });
  assert.match(text, /^== Server Startup ==\nquovix --server-bind-address 'unix:.* --server$/m);
  await assertEachCommandCaptures(text);
});
