import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { gunzipSync, gzipSync } from 'node:zlib';

import { assertValidHar } from './support/har.mjs';
import { assertPeakBelow, attempt, capture, measure, run } from './support/quovix.mjs';
import { hang, html, reply, serve, typed } from './support/site.mjs';
import { readCdxj, readWarc, sha256 } from './support/warc.mjs';

const upload = Buffer.from([0, 255, 128, 10]);

/** Everything that is awkward to record exactly. `bodies` maps each URL to what it serves. */
async function awkwardSite(t) {
  const frame = html('<script src="/frame.js"></script>');
  const other = await serve(
    t,
    { '/frame': frame, '/frame.js': typed('text/javascript', '// in a frame') },
    { host: '127.0.0.2' },
  );
  const page = html(`<title>Awkward</title><h1>Hello</h1>
    <link rel="stylesheet" href="/latin1.css"><img src="/broken.png">
    <script src="/twin-1.js"></script><script src="/twin-2.js"></script>
    <iframe src="${other.url('/frame')}"></iframe><iframe src="/report.pdf"></iframe>
    <script>
      const events = new EventSource('/events');
      const worker = new Worker('/worker.js');
      Promise.all([
        fetch('/post', {method: 'POST', body: new Uint8Array([${[...upload]}])}).then((r) => r.text()),
        fetch('/photo.jpg').then((r) => r.blob()),
        new Promise((done) => (events.onmessage = done)),
        new Promise((done) => (worker.onmessage = done)),
        new Promise((done) => (onload = done)),
      ]).then(() => (document.body.id = 'done'));
    </script>`);
  const resources = {
    '/latin1.css': ['text/css; charset=iso-8859-1', Buffer.from('/* café */', 'latin1')],
    '/broken.png': ['image/png', randomBytes(1_500_000)],
    '/photo.jpg': ['image/jpeg', randomBytes(5000)],
    '/report.pdf': ['application/pdf', randomBytes(5000)],
    '/twin-1.js': ['text/javascript', '// twin'],
    '/twin-2.js': ['text/javascript', '// twin'],
    '/worker.js': ['text/javascript', 'fetch("/data").then((r) => r.text()).then(postMessage)'],
    '/data': ['text/plain', 'for a worker'],
    '/post': ['application/octet-stream', randomBytes(200_000)],
  };
  const routes = {
    '/': reply(302, { location: '/page', 'set-cookie': ['a=1', 'b=2; HttpOnly'] }),
    '/page': reply(200, { 'content-type': 'text/html', 'content-encoding': 'gzip' }, gzipSync(page)),
    '/events': (_, response) =>
      response.writeHead(200, { 'content-type': 'text/event-stream' }).write('data: 1\n\n'),
  };
  for (const [path, [type, body]] of Object.entries(resources)) routes[path] = typed(type, body);
  const site = await serve(t, routes);

  const bodies = new Map([
    [site.url('/page'), page],
    [other.url('/frame'), frame],
    [other.url('/frame.js'), '// in a frame'],
    ...Object.entries(resources).map(([path, [, body]]) => [site.url(path), body]),
  ]);
  return { site, bodies, args: [site.url(), '--wait-for', 'css:#done'] };
}

test('a WARC holds exactly the bytes that were served, and its index finds them', async (t) => {
  const { site, bodies, args } = await awkwardSite(t);
  const result = await capture([...args, '-f', 'a.warc', '--archive-cdx', 'a.cdxj']);
  const file = result.read('a.warc');
  const records = await readWarc(file);
  const find = (url, ...types) => records.find((r) => r.url === url && types.includes(r.type));

  for (const [url, body] of bodies) {
    const record = find(url, 'response', 'revisit');
    assert.equal(record?.field('WARC-Payload-Digest'), sha256(body), url);
    if (record.type === 'response') assert.equal(sha256(record.payload), sha256(body), url);
  }
  assert.equal(records.filter((record) => record.type === 'revisit').length, 1);
  assert.deepEqual(find(site.url('/post'), 'request').payload, upload);
  assert.equal(find(site.url(), 'response').status, 302);
  assert.match(records[0].payload.toString(), /robots: classic\r\ntitle: Awkward\r\n/);
  assert.equal(find(`urn:view:${site.url()}`, 'resource').payload.toString('latin1', 1, 4), 'PNG');
  assert.match(find(`urn:text:${site.url()}`, 'resource').payload.toString(), /Hello/);

  const index = readCdxj(result.read('a.cdxj', 'utf8'));
  assert.equal(index.length, records.filter((r) => !/request|warcinfo/.test(r.type)).length);
  assert.deepEqual(index.map(({ key }) => key), index.map(({ key }) => key).sort());
  for (const { url, offset, length } of index) {
    const alone = await readWarc(gunzipSync(file.subarray(+offset, +offset + +length)));
    assert.deepEqual(alone.map((record) => record.url), [url]);
  }
});

test('--no-timeout lets one archived page load for longer than its default budget', async (t) => {
  const late = Buffer.from('late');
  const site = await serve(t, {
    '/': html('<script src="/late.js"></script>'),
    // The default budget of a page is ten seconds.
    '/late.js': (_, response) => setTimeout(() => typed('text/javascript', late)(_, response), 11_000),
  });
  const result = await run([site.url(), '-t', 'warc', '--warc-no-gzip', '-f', '-', '--no-timeout']);
  assert.equal(result.code, 0, result.stderr);
  const records = await readWarc(result.bytes);
  const record = records.find((one) => one.type === 'response' && one.url === site.url('/late.js'));
  assert.equal(sha256(record.payload), sha256(late));
});

test('a WARC of a large page costs a few times its size, and keeps its text', async (t) => {
  // Like the index of a documentation site: 3 MB of links in short lists. In a long list Chromium
  // counts the items for each item, which takes longer than the text may.
  const href = (i) => `/reference/modules/entry-${i}/index.html?from=the-alphabetical-index#the-entry-${i}`;
  const said = `(command) ${'described at length, '.repeat(12).trim()}`;
  const entries = Array.from({ length: 8000 }, (_, i) => `<li><a href="${href(i)}">entry-${i}</a> ${said}`);
  const lists = Array.from({ length: 800 }, (_, i) => `<ul>${entries.slice(10 * i, 10 * i + 10).join('\n')}</ul>`);
  const page = html(`<title>Index</title>${lists.join('\n')}`);
  assert.ok(page.length > 3_000_000);
  const site = await serve(t, { '/': page, '/small': html('<title>Small</title>') });
  const archive = async (path) => {
    const result = await measure([site.url(path), '-t', 'warc', '-f', 'page.warc', '--no-timeout']);
    assert.equal(result.code, 0, result.stderr);
    return { peak: result.peak, records: await readWarc(gunzipSync(result.read('page.warc'))) };
  };
  const resting = await archive('/small');
  const large = await archive('/');
  assertPeakBelow(large.peak - resting.peak, (10 * page.length) / 1000);
  const text = large.records.find(({ url }) => url === `urn:text:${site.url('/')}`).payload.toString();
  assert.equal(text, entries.map((_, i) => `entry-${i}\n${said}`).join('\n'));
});

test('a page slow to give its text is archived with it, and one that gives none says so', async (t) => {
  const site = await serve(t, { '/': html('<title>Worded</title><p>Some words') });
  const relay = (env) => ({
    env: {
      QUOVIX_CHROMIUM: path.resolve(import.meta.dirname, 'support/refusing_chromium.mjs'),
      QUOVIX_RELAYED_CHROMIUM: process.env.QUOVIX_CHROMIUM ?? '',
      ...env,
    },
  });
  const record = (result, scheme) =>
    readWarc(result.read('a.warc')).then((records) => records.find(({ url }) => url === `${scheme}:${site.url()}`));

  // A page of tens of thousands of links can take Chromium longer than the ten seconds that its
  // text once had, while the capture itself has all the time it needs.
  const slow = relay({ QUOVIX_HELD_METHOD: 'Accessibility.getFullAXTree', QUOVIX_HELD_MS: '11000' });
  const late = await Promise.all([
    capture([site.url(), '-f', 'a.warc', '--warc-no-gzip'], slow),
    capture([site.url(), '--crawl-links', '-f', 'a.warc', '--warc-no-gzip', '--crawl-page-timeout', '60'], slow),
  ]);
  for (const result of late) assert.equal((await record(result, 'urn:text'))?.payload.toString(), 'Some words');

  // The archive is still written, without the record, and the run says why.
  const refused = relay({ QUOVIX_REFUSED_METHOD: 'Accessibility.getFullAXTree' });
  for (const output of [['-f', 'a.warc'], ['-f', 'a.png', '--warc', 'a.warc'], ['--crawl-links', '-f', 'a.warc']]) {
    const result = await capture([site.url(), ...output, '--warc-no-gzip'], refused);
    const said = output.join(' ');
    assert.equal(await record(result, 'urn:text'), undefined, said);
    assert.equal((await record(result, 'urn:view')).payload.toString('latin1', 1, 4), 'PNG', said);
    assert.match(result.stderr, /Archiving http:\/\/\S+ without its page text: .*getFullAXTree refused/, said);
    // A crawl also counts such pages at its end.
    assert.equal(/1 of the 1 page\(s\) of the walk archived without/.test(result.stderr), output[0] === '--crawl-links', said);
  }
});

test('a WACZ matches its own description', async (t) => {
  const site = await serve(t, { '/': html('<title>Packed</title><p>Some words') });
  const file = (await capture([site.url(), '-f', 'a.wacz'])).path('a.wacz');
  const unzip = (option, ...names) => execFileSync('unzip', [option, file, ...names]);
  unzip('-t');

  const described = JSON.parse(unzip('-p', 'datapackage.json'));
  assert.deepEqual(unzip('-Z1').toString().trimEnd().split('\n'), [
    ...described.resources.map(({ path }) => path),
    'datapackage.json',
    'datapackage-digest.json',
  ]);
  const digest = JSON.parse(unzip('-p', 'datapackage-digest.json'));
  for (const { path, hash, bytes } of [...described.resources, digest]) {
    const content = unzip('-p', path);
    assert.deepEqual([sha256(content), content.length], [hash, bytes ?? content.length], path);
  }
  assert.match(unzip('-Z', 'archive/data.warc.gz').toString(), / stor 80-Jan-01 /);
  const page = JSON.parse(unzip('-p', 'pages/pages.jsonl').toString().split('\n')[1]);
  assert.deepEqual([page.url, page.title, page.ts], [site.url(), 'Packed', described.mainPageDate]);
  assert.match(page.text, /Some words/);
});

test('the page text of a WARC and of a WACZ is in reading order', async (t) => {
  // A documentation page: Chromium lists the nodes of such a tree out of document order.
  const site = await serve(t, {
    '/': html(`<title>Doc</title><div class="related"><h3>Navigation</h3><ul><li><a href="/i">index</a></ul></div>
      <div class="body"><h1>Body heading</h1><p>First paragraph.</p><p>Second <a href="/x">link</a> para.</p></div>
      <div class="sidebar"><h3>Sidebar</h3><p>side text</p></div><div class="footer"><p>Footer text</p></div>`),
  });
  const reading = 'Navigation\nindex\nBody heading\nFirst paragraph.\nSecond\nlink\npara.\nSidebar\nside text\nFooter text';
  const result = await capture([site.url(), '-f', 'a.warc', '--warc-no-gzip']);
  const records = await readWarc(result.read('a.warc'));
  const text = records.find((record) => record.url === `urn:text:${site.url()}`);
  assert.equal(text.payload.toString(), reading);

  const packed = (await capture([site.url(), '-f', 'a.wacz'])).path('a.wacz');
  const pages = execFileSync('unzip', ['-p', packed, 'pages/pages.jsonl']).toString().trim().split('\n');
  assert.equal(JSON.parse(pages[1]).text, reading);
});

test('a HAR holds each hop, its cookies and its bodies', async (t) => {
  const { site, bodies, args } = await awkwardSite(t);
  const har = JSON.parse((await capture([...args, '-f', 'a.har', '-H', 'X-Key: s3cret'])).read('a.har'));
  const find = (url) => har.log.entries.find((entry) => entry.request.url === url);

  const { response } = find(site.url());
  assert.deepEqual([response.status, response.redirectURL], [302, '/page']);
  assert.deepEqual(response.cookies, [
    { name: 'a', value: '1' },
    { name: 'b', value: '2', httpOnly: true },
  ]);
  assert.equal(find(site.url('/page')).request.cookies.length, 2);
  assert.doesNotMatch(JSON.stringify(har), /s3cret/);
  assert.ok(har.log.pages[0].pageTimings.onContentLoad > 0);
  assert.ok('dns' in find(site.url('/latin1.css')).timings);
  // As a waterfall reads it: the phases that apply add up to the time, and plain HTTP has no TLS.
  for (const { time, timings, request } of har.log.entries) {
    const { ssl, ...phases } = timings;
    const sum = Object.values(phases).filter((value) => value !== -1).reduce((a, b) => a + b, 0);
    assert.ok(Math.abs(time - sum) < 1e-6, `${request.url}: ${time} against ${sum}`);
    assert.equal(ssl ?? -1, -1, request.url);
  }
  // A frame of another origin keeps its phases to itself, but not how long it took.
  const framed = har.log.entries.find((entry) => entry.request.url.endsWith('/frame'));
  assert.ok(framed.timings.wait > 0, JSON.stringify(framed.timings));

  // A HAR is written at once, and the page has no way to wait for a frame that became a download.
  bodies.delete(site.url('/report.pdf'));
  for (const [url, body] of bodies) {
    const { text, encoding } = find(url).response.content;
    assert.equal(sha256(Buffer.from(text, encoding)), sha256(body), url);
  }

  assertValidHar(har);
});

test('a HAR holds a request that was still on its way when the page was ready', async (t) => {
  const site = await serve(t, {
    '/': html(`<img src="/a.png"><script>
      fetch("/post", {method: "POST", body: "x=1"});
      onload = () => fetch("/loaded");
    </script>`),
    '/a.png': typed('image/png', randomBytes(100)),
    '/loaded': reply(204),
    // Answered only once the page has told of its load, so the answer is on its way however slow
    // the machine is.
    '/post': (...exchange) => {
      const loads = site.requested('/loaded', site.requestsTo('/post').length);
      loads.then(() => typed('text/plain', 'posted')(...exchange));
    },
  });
  const posts = async (args) => {
    const har = JSON.parse((await capture([site.url(), ...args])).read('a.har'));
    assertValidHar(har);
    return har.log.entries.filter((entry) => entry.request.method === 'POST');
  };
  const [post] = await posts(['-f', 'a.har']);
  assert.deepEqual([post?.response.status, post?.response.content.text], [200, 'posted']);
  // A sidecar is written once the image is, whether or not the answer has come by then.
  assert.equal((await posts(['-f', 'a.png', '--har', 'a.har', '--har-capture-bodies'])).length, 1);
});

test('a HAR of a page whose long poll never ends is written within its time', async (t) => {
  const site = await serve(t, {
    '/': html('<img src="/a.png"><script>fetch("/poll"); fetch("/post", {method: "POST", body: "x=1"})</script>'),
    '/a.png': typed('image/png', randomBytes(100)),
    '/poll': hang,
    '/post': (...exchange) => setTimeout(() => typed('text/plain', 'posted')(...exchange), 60),
  });
  // The default time-out is shorter than the longest wait for requests in flight.
  const result = await run([site.url(), '-f', 'a.har']);
  assert.equal(result.code, 0, result.stderr);
  const har = JSON.parse(result.read('a.har'));
  const statuses = har.log.entries.map((entry) => [new URL(entry.request.url).pathname, entry.response.status]);
  assert.deepEqual(Object.fromEntries(statuses), { '/': 200, '/a.png': 200, '/poll': 0, '/post': 200 });
  assertValidHar(har);
});

test('sidecars are written beside any output', async (t) => {
  const site = await serve(t, { '/': html('<title>Beside</title><img src="/gone.png">') });
  const sidecars = ['--har', 'a.har', '--warc', 'a.warc', '--warc-no-gzip', '--network-log', 'a.json'];
  const result = await capture([site.url(), '-f', 'a.png', ...sidecars]);

  const har = JSON.parse(result.read('a.har'));
  assert.deepEqual(har.log.entries.map((e) => e.response.status), [200, 404]);
  assertValidHar(har);
  const withBodies = await capture([site.url(), '-f', 'a.png', '--har', 'a.har', '--har-capture-bodies']);
  const bodies = JSON.parse(withBodies.read('a.har'));
  assert.match(bodies.log.entries[0].response.content.text, /<title>Beside/);
  assertValidHar(bodies);
  assert.match(result.read('a.warc', 'latin1'), /^WARC\/1\.1\r\n.*title: Beside.*urn:view:/s);
  const { log } = JSON.parse(result.read('a.json'));
  assert.deepEqual(log.map((event) => event.outcome ?? event.http_status).sort(), [
    200, 404, 'allowed', 'allowed',
  ]);

  const failed = await attempt([site.url(), '-f', 'a.png', '--warc', '/proc/a.warc', '--har', 'a.har']);
  assert.equal(failed.code, 11, failed.stderr);
  assert.deepEqual(fs.readdirSync(failed.cwd), ['a.har', 'a.png']);
});

test('a body that the page reads into a Blob is counted', async (t) => {
  const body = randomBytes(5000);
  const site = await serve(t, {
    '/': html('<script>fetch("/blob").then((r) => r.blob()).then(() => (document.body.id = "done"))</script>'),
    '/blob': reply(200, { 'content-type': 'application/octet-stream', 'content-length': body.length }, body),
  });
  const result = await capture([site.url(), '--wait-for', 'css:#done', '-f', 'a.png', '--network-log', 'a.json']);
  const { log } = JSON.parse(result.read('a.json'));
  const completion = log.find((event) => event.type === 'complete' && event.url === site.url('/blob'));
  assert.equal(completion.bytes_received, body.length);
});

test('a body beyond the size limit fails a HAR and is marked elsewhere', async (t) => {
  const site = await serve(t, {
    '/': html('<iframe src="/endless.zip"></iframe>'),
    '/endless.zip': (_, response) =>
      response.writeHead(200, { 'content-type': 'application/zip' }).write('z'.repeat(100_000)),
  });
  const args = [site.url(), '--archive-body-size-limit', 10];

  const refused = await attempt([...args, '-f', 'a.har']);
  assert.equal(refused.code, 6, refused.stderr);
  assert.deepEqual(fs.readdirSync(refused.cwd), []);

  const result = await capture([...args, '-f', 'a.warc', '--har', 'a.har', '--log-level', 'warn']);
  assert.match(result.stderr, /continuing anyway/);
  const responses = (await readWarc(result.read('a.warc'))).filter((r) => r.type === 'response');
  assert.deepEqual(
    responses.map((record) => [record.payload.toString(), record.field('WARC-Truncated')]),
    [['<!doctype ', 'length'], ['zzzzzzzzzz', 'length']],
  );
});
