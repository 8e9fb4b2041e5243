// What quovix says about itself: schemas, diagnostics, notices and the agent skill.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import addFormats from 'ajv-formats';
import Ajv from 'ajv/dist/2020.js';

import { makeDirectory, program, run } from './support/quovix.mjs';

async function compiledSchema(flag) {
  const schema = JSON.parse((await run([flag])).stdout);
  const ajv = addFormats(new Ajv({ formats: { uint: true, uint32: true, uint64: true } }));
  return { schema, validate: ajv.compile(schema) };
}

test('the schema of the command line', async () => {
  const { schema } = await compiledSchema('--cli-schema');
  const names = Object.keys(schema.properties);
  assert.deepEqual(Object.keys(schema), ['$schema', 'title', 'type', 'properties', 'required', '$defs']);
  assert.deepEqual(names, [...names].sort());
  assert.deepEqual([names.length, schema.required.length, Object.keys(schema.$defs).length], [158, 73, 7]);
  assert.deepEqual(schema.properties.log_level.anyOf, [{ $ref: '#/$defs/LogLevelSchema' }, { type: 'null' }]);
  assert.deepEqual(schema.properties.formats_json, { type: 'boolean' });
});

test('the schema of a request accepts and refuses what the server does', async () => {
  const { schema, validate } = await compiledSchema('--request-schema');
  assert.equal(Object.keys(schema.properties).length, 102);
  assert.deepEqual(Object.keys(schema.properties.browser_width), ['description', 'type', 'format', 'default', 'minimum']);
  assert.ok(validate({ url: 'u', output_type: 'pdf', header: ['a:1'], with_axtree: 'text', timeout: null }));
  for (const wrong of [{}, { url: 'u', typo: 1 }, { url: 'u', browser_width: -1 }, { url: 'u', output_type: 'doc' }])
    assert.ok(!validate(wrong), JSON.stringify(wrong));
});

test('the diagnostics report describes the machine and the request', async () => {
  const request = 'https://example.com/ -f a.png --device iPhone15 -x 393 -y 500 --wait-for 2.50';
  const { code, stdout } = await run(['--diagnostics', ...request.split(' ')], { env: { USER: 'tester' } });
  assert.equal(code, 0);
  assert.match(stdout, /^OS: \w.* \(\w+\)\nCPU: .+ cores\)\nMemory: [\d.]+ [MG]B available \/ [\d.]+ GB total\nUser: tester$/m);
  assert.match(stdout, /^quovix: 0\.28\.1\n.*Chromium \d+\./m);
  assert.match(stdout, /^Encoders: png ✓ {2}apng ✓ .* mp4 [✓✗]$/m);
  assert.ok(stdout.includes(
    "\ncurl 'http://localhost:3000/?url=https%3A%2F%2Fexample.com%2F&browser_height=500" +
    "&output_type=png&wait_for=2.5&device=iPhone15' -o output.png\n"));

  const plain = (await run(['--diagnostics'])).stdout;
  assert.match(plain, /^Encoders: .*\n\n== Request Reproduction ==\n\n# CLI command:\nquovix\n\n---\nTo reproduce an issue/m);
});

test('the notice names every library that the program links', async () => {
  const notice = (await run(['--open-source-licenses'])).stdout;
  assert.match(notice, /^libavcodec \([\d.]+\)\nBuilt via: --.*\nLICENSE\nL?GPL/m);
  assert.match(notice, /GNU GENERAL PUBLIC LICENSE/);

  // A library's line is its name and its version.
  const listed = notice.toLowerCase().match(/^[\w+ -]+(?= \(?\d[\w.+]*\)?$)/gm).map((name) => name.replace(/^lib/, ''));
  const known = { z: 'zlib', crypto: 'openssl', icuuc: 'icu', icui18n: 'icu', sqlite3: 'sqlite', png16: 'png',
    prometheus: 'prometheus-cpp', c: 'glibc', m: 'glibc', resolv: 'glibc' };
  const dynamic = execFileSync('readelf', ['-d', program], { encoding: 'utf8' });
  const linked = [...dynamic.matchAll(/NEEDED.*\[lib([\w+]+)/g)].map(([, name]) => known[name] ?? name);
  for (const name of [...linked, 'boost', 'json for modern c++', 'protozero']) assert.ok(listed.includes(name), name);
});

test('the skill installs as an archive, which is never overwritten', async () => {
  const first = await run(['--install-skill', 'p.ZIP']);
  assert.equal(first.stderr, 'quovix skill written to p.ZIP (zip)\n');
  const listing = execFileSync('zipinfo', [first.path('p.ZIP')], { encoding: 'utf8' });
  assert.equal(listing.match(/^-rw-r--r-- .* unx .* def. 80-Jan-01 00:00 quovix\//gm).length, 7);

  const before = first.read('p.ZIP');
  const second = await run(['--install-skill', 'p.ZIP'], { cwd: first.cwd });
  assert.deepEqual([second.code, second.stderr], [1, 'Zip file already exists, refusing to overwrite: p.ZIP\n']);
  assert.deepEqual(first.read('p.ZIP'), before);
});

test('the skill installs into the nearest skills directory', async () => {
  const env = { HOME: makeDirectory() };
  const nowhere = await run(['--install-skill'], { env });
  assert.equal(nowhere.code, 1);
  assert.match(nowhere.stderr, /^No skills directory found/);

  fs.mkdirSync(path.join(env.HOME, '.agents/skills'), { recursive: true });
  const cwd = makeDirectory({ '.agents/skills/quovix/SKILL.md': 'old' });
  const { stderr, read } = await run(['--install-skill'], { cwd, env });
  assert.match(stderr, /\(7 written, 0 skipped\)\n$/);
  const skill = read('.agents/skills/quovix/SKILL.md', 'utf8');
  assert.match(skill, /^ {2}version: "0\.28\.1"$/m);
  for (const [, link] of skill.matchAll(/\]\((references\/.*?)\)/g)) read(`.agents/skills/quovix/${link}`);
});

test('on a terminal, the skill asks before it replaces a file', async () => {
  const { cwd, path: inCwd, read } = await run(['--install-skill', '.']);
  fs.writeFileSync(inCwd('quovix/SKILL.md'), 'mine');
  const command = `'${program}' --install-skill .`;
  const shown = execFileSync('script', ['-qec', command, '/dev/null'], { cwd, input: 'what\nn\n YES \na\n' }).toString();
  assert.equal(shown.match(/Overwrite /g).length, 4);
  assert.match(shown, /Please answer y[^]*\(6 written, 1 skipped\)/);
  assert.equal(read('quovix/SKILL.md', 'utf8'), 'mine');
});
