import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';

import { run } from './support/quovix.mjs';

const url = 'http://127.0.0.1:9/';
const categories = 'quovix browser image video document navigator archive diagnostics security server'.split(' ');

async function printed(...args) {
  const { code, stdout, stderr } = await run(args);
  assert.deepEqual({ code, stderr }, { code: 0, stderr: '' }, args.join(' '));
  return stdout;
}

test('the default help page lists the common options in columns', async () => {
  const page = await printed('--help');
  assert.match(page, /^quovix 0\.28\.1 - Website screenshot and capture tool\n\nUsage: quovix \[OPTIONS\] \[URLS\]\.\.\.\n\n/);
  assert.ok(page.includes(`\n  -f ${'--file-name <PATH>'.padEnd(27)}  Output path. Use "-" for STDOUT\n`));
  assert.match(page, /Output type to use\n {34}✓ pdf, png, /);
  assert.doesNotMatch(page, / $/m);
});

test('the categories together show every visible option once', async () => {
  const flags = (page) => [...page.matchAll(/^ {2}(?:-\w| {2})? (--[\w-]+)/gm)].map((match) => match[1]);
  const shown = ['--agent-help'];
  for (const category of categories) {
    const page = await printed('--help', category);
    assert.ok(page.startsWith(`quovix 0.28.1\n\n${category.toUpperCase()} - `), category);
    shown.push(...flags(page));
  }
  assert.deepEqual(flags(await printed('--help', 'all')), shown.sort());
  assert.equal(shown.length, 150);
  assert.ok(!shown.includes('--cli-schema'));
});

test('the agent guide, the version and the listings', async () => {
  assert.match(await printed('--agent-help'), /^# quovix for agents\n[^]*https:\/\/quovix\.example\/llms\.txt/);
  assert.equal(await printed('-V'), 'quovix 0.28.1\n');

  const devices = (await printed('--device-list')).split('\n').slice(0, -1);
  assert.equal(devices.length, 91);
  assert.ok(devices.includes('  GalaxyA55 - 480x1040 @ 2.25x (mobile)'));

  // A listing needs no valid run.
  const formats = JSON.parse(await printed('--formats-json', '-x', '0'));
  assert.deepEqual(formats[0], { id: 'pdf', extension: 'pdf', mime_type: 'application/pdf' });
  assert.equal(await printed('--formats'), formats.map(({ id }) => `${id}\n`).join(''));
});

test('each kind of mistake has its exit code and its text', async () => {
  const usage = (text, name = 'quovix') => `error: ${text}\n\nUsage: ${name} [OPTIONS] [URLS]...\n`;
  const invalid = (text) => `Invalid arguments: ${text}\n`;
  const cases = [
    [['--help', 'page.html'], 1, `Unknown help category 'page.html'. Valid categories: ${categories.join(', ')}\n`],
    [['-q', '-q'], 2, usage("the argument '--quiet' cannot be used multiple times")],
    // The parser's texts name the program as it was started.
    [['--bogus'], 2, usage("unexpected argument '--bogus' found", 'other'), { argv0: '/opt/bin/other' }],
    [['--device-list', '--formats'], 2, "'--device-list' cannot be used with one or more of the other specified"],
    [['-t', 'jpeg', url], 2, "invalid value 'jpeg' for '--output-type <TYPE>'\n  [possible values: pdf, png,"],
    [['--emulate-geolocation', 'geo:91,0', url], 2, "Invalid geo URI 'geo:91,0': Latitude coordinate is out of range"],
    [[url, '-t', 'png', '--pdf-scale', 2, '--pdf-landscape'], 3, invalid('--pdf-landscape, --pdf-scale requires pdf output')],
    [['-x', 0, url], 3, invalid('Browser width 0 is out of range (must be 1–7680)')],
    [['file:///etc/hostname'], 3, invalid('Invalid URL protocol')],
    [['-', '-'], 3, invalid('You cannot supply stdin as an argument multiple times')],
    [['--diagnostics', '--device', 'x'], 3, "Unknown device 'x'"],
    [[url, '--process-timeout', 'nan'], 3,
      invalid('--process-timeout NaN is out of range (must be a finite number of seconds; 0 or less means no timeout)')],
    // A warning of an earlier step is given before the error of a later one.
    [[url, '-t', 'warc', '--crawl-link-depth', 2, '--crawl-deny-url', '[', '--log-level', 'warn'], 3,
      ' are ignored without --crawl-links\nInvalid arguments: invalid --crawl-allow-url/--crawl-deny-url glob: ' +
      "invalid URL glob '[': "],
  ];
  for (const [args, expectedCode, text, options] of cases) {
    const { code, stdout, stderr } = await run(args, options);
    assert.deepEqual({ code, stdout }, { code: expectedCode, stdout: '' }, args.join(' '));
    assert.ok(stderr.includes(text), stderr);
  }
});

test('a listing that cannot be written is a failure', async (t) => {
  const full = fs.openSync('/dev/full', 'w');
  t.after(() => fs.closeSync(full));
  const { code, stderr } = await run(['--device-list'], { stdio: ['pipe', full] });
  assert.equal(code, 12);
  assert.match(stderr, /No space left on device/);
});
