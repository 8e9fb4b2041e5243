import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { gzipSync } from 'node:zlib';

import { assertColour, picture } from './support/picture.mjs';
import { attempt, capture, makeDirectory, processGroupOf, processesMentioning, start } from './support/quovix.mjs';
import { assertAnswer, startServer } from './support/server.mjs';
import { hang, html, redirect, reply, serve, typed } from './support/site.mjs';
import { readWarc } from './support/warc.mjs';

const links = (...targets) => targets.map((target) => `<a href="${target}">link</a>`).join('');
const page = (title, body = '') => html(`<title>${title}</title><h1>${title}</h1>${body}`);
const urlset = (...urls) => `<urlset>${urls.map((url) => `<url><loc>${url}</loc></url>`).join('')}</urlset>`;
const pathOf = (url) => new URL(url).pathname;
const patient = ['--crawl-page-timeout', 60, '-x', 320, '-y', 240];

/** The records of a crawl's archive, and its pages in order. */
async function archiveOf(result, name = 'a.warc') {
  const records = await readWarc(result.read(name));
  const pages = records.filter(({ url }) => url?.startsWith('urn:pageinfo:')).map(({ payload }) => JSON.parse(payload));
  const captured = pages.filter((info) => info.screenshotUrn).map((info) => info.title);
  const response = (url) => records.find((record) => record.type === 'response' && record.url === url);
  return { records, pages, captured, response };
}
const crawl = async (...args) => archiveOf(await capture([...args, '-f', 'a.warc', ...patient]));

test('links are followed within depth, scope and budget', { concurrency: 2 }, async (t) => {
  const other = await serve(t, { '/': page('other') }, { host: '127.0.0.2' });
  const keys = makeDirectory();
  execFileSync('openssl', 'req -x509 -newkey rsa:2048 -nodes -subj /CN=x -keyout key -out cert'.split(' '), { cwd: keys, stdio: 'ignore' });
  const untrusted = await serve(t, { '/': page('untrusted') }, { tls: { key: fs.readFileSync(`${keys}/key`), cert: fs.readFileSync(`${keys}/cert`) } });
  const site = await serve(t, {
    '/': page('seed', links('/a', '/a#x', 'http://[', '/loop', '/file', '/untrusted', 'file:///etc/hostname', '/private', other.url()) + '<b href="/bold"></b><script>var URL = 1</script>'),
    '/silent': hang,
    '/a': page('a', `<body style="background:red"><img src="/pixel">${links('/deep', '/')}`),
    '/deep': page('deep'),
    '/bold': page('bold'),
    '/loop': redirect('/loop'),
    '/file': reply(200, { 'content-disposition': 'attachment' }, 'attached'),
    '/untrusted': redirect(untrusted.url()),
    '/robots.txt': typed('text/plain', 'User-agent: *\nDisallow: /private'),
  });
  const from = (...options) => crawl(site.url(), '--crawl-links', ...options);

  await Promise.all([
    t.test('depth 1', async () => {
      const result = await capture([site.url(), '--crawl-links', '-f', 'a.warc', '--status-file', 'status', ...patient]);
      const { records, pages, captured, response } = await archiveOf(result);
      assert.deepEqual(captured, ['seed', 'a']);
      assert.deepEqual(pages.map(({ url, depth }) => [pathOf(url), depth]), [['/', 0], ['/a', 1], ['/loop', 1], ['/file', 1], ['/untrusted', 1]]);
      assert.deepEqual(Object.keys(pages[1].urls).map(pathOf), ['/a', '/pixel']);
      assert.equal(response(site.url('/file')).payload.toString(), 'attached');
      fs.writeFileSync(result.path('a.png'), records.find(({ url }) => url === `urn:view:${site.url('/a')}`).payload);
      assertColour(picture(result.path('a.png')), 300, 200, 'red');
      assert.match(result.read('status', 'utf8'), /Crawling \(2\/\d\) http\S+\/a\n/);
    }),
    ...[
      [['--crawl-link-depth', 2], ['seed', 'a', 'deep']],
      [['--crawl-allow-url', `${other.origin}/*`], ['seed', 'a', 'other']],
      [['--crawl-deny-url', '*/a', '--crawl-link-selector', 'b'], ['seed', 'bold']],
    ].map(([options, titles]) =>
      t.test(options.join(' '), async () => assert.deepEqual((await from(...options)).captured, titles))),
    t.test('one page', async () => {
      const { pages, response } = await from('--crawl-max-links', 1);
      assert.equal(pages.length, 1);
      assert.match(response(site.url()).payload.toString(), /<h1>seed/);
    }),
    t.test('a seed that fails', async () => {
      assert.equal((await attempt([site.url('/absent'), '--crawl-links', '-f', 'a.warc', ...patient])).code, 7);
      assert.equal((await attempt([site.url('/silent'), '--crawl-links', '-f', 'a.warc', '--crawl-page-timeout', 1])).code, 2);
    }),
  ]);
  assert.deepEqual(site.requestsTo('/private'), []);
});

test('a sitemap index gives a WACZ of exactly the admitted pages', async (t) => {
  const routes = { '/one': page('one'), '/two': page('two'), '/robots.txt': typed('text/plain', 'User-agent: *\nDisallow: /private') };
  const site = await serve(t, routes);
  const entries = ['/one', '/two', '/one', '/denied', '/private'].map(site.url);
  routes['/child.xml.gz'] = typed('application/gzip', gzipSync(urlset(...entries, 'file:///etc/hostname')));
  routes['/sitemap.xml'] = typed('text/xml', `<sitemapindex><sitemap><loc>${site.url('/child.xml.gz')}</loc></sitemap></sitemapindex>`);
  routes['/empty.xml'] = typed('text/xml', urlset());

  const result = await capture([site.url('/sitemap.xml'), '-f', 'a.wacz', '--crawl-deny-url', '*/denied', ...patient]);
  const lines = execFileSync('unzip', ['-p', result.path('a.wacz'), 'pages/pages.jsonl']).toString().trim().split('\n');
  assert.deepEqual(lines.slice(1).map((line) => JSON.parse(line).title), ['one', 'two']);
  assert.deepEqual(['/one', '/denied', '/private'].map((path) => site.requestsTo(path).length), [1, 0, 0]);

  const empty = await attempt([site.url('/empty.xml'), '-f', 'a.wacz']);
  assert.equal(empty.code, 5);
  assert.match(empty.stderr, /Sitemap resolution failed: sitemap contained no URLs\n$/);
});

test('refused sitemap entries cost only a refusal, and are recorded as refused', { concurrency: 2 }, async (t) => {
  const secret = await serve(t, { '*': 'secret' }, { host: '127.0.0.2' });
  const routes = { '/one': page('one'), '/redirect': redirect(secret.url('/led')) };
  const site = await serve(t, routes);
  const refused = ['/a', '/b', '/c'].map(secret.url);
  routes['/sitemap.xml'] = typed('text/xml', urlset(site.url('/one'), ...refused, site.url('/redirect')));

  const assertRecords = async (archive, log) => {
    const { pages, captured } = await archiveOf(archive);
    assert.deepEqual(pages.map(({ url }) => pathOf(url)), ['/one', '/redirect']);
    assert.deepEqual(captured, ['one']);
    const denied = JSON.parse(log).log.filter(({ outcome }) => outcome?.startsWith('denied:'));
    assert.deepEqual(denied.map(({ url, outcome }) => [url, outcome]),
      [...refused, secret.url('/led')].map((url) => [url, 'denied:ip_blocked:127.0.0.2']));
  };
  await Promise.all([
    t.test('on the command line', async () => {
      const args = [site.url('/sitemap.xml'), '-f', 'a.warc', '--network-log', 'log.json', '--block-ip-range', '127.0.0.2/32'];
      const result = await capture([...args, ...patient]);
      await assertRecords(result, result.read('log.json'));
    }),
    t.test('in the server', async () => {
      const server = await startServer(t, ['--allow-ip-range', '127.0.0.1/32']);
      // Each refusal used to hold up the walk for over ten seconds: four outlast this time-out.
      const fields = { output_type: 'warc', with_network_log: true, crawl_page_timeout: 60, timeout: 30 };
      const response = await server.get(site.url('/sitemap.xml'), fields);
      assertAnswer(response, 200);
      const [, log] = response.headers.link.match(/<(\/assets\?file=[^>]*\.network\.json)>/);
      await assertRecords({ read: () => response.bytes }, (await server.send(log)).text);
    }),
  ]);
  assert.deepEqual(secret.requests, []);
});

test('pages that hang or spin cost only their own budget', async (t) => {
  const routes = {
    '/silent': hang,
    '/stuck': page('stuck', '<img src="/silent">'),
    '/spin': page('spin', '<script>onload = () => setInterval(() => { while (1); })</script>'),
    '/clings': page('clings', '<script>onpagehide = () => { while (1); }</script>'),
    '/last': page('scripts are off', '<script>document.title = "last"</script>'),
  };
  const site = await serve(t, routes);
  routes['/sitemap.xml'] = typed('text/xml', urlset(...Object.keys(routes).map(site.url)));
  const { pages } = await archiveOf(await capture([site.url('/sitemap.xml'), '-f', 'a.warc', '--crawl-page-timeout', 5]));
  assert.deepEqual(pages.map(({ title }) => title), [undefined, 'stuck', 'spin', 'clings', 'last']);
});

test('every page of a walk is shown to its scripts as the first is', async (t) => {
  // Leaving a page must not leave the tab hidden for the next.
  const shown = '<script>document.title = document.visibilityState</script>';
  const site = await serve(t, { '/': html(shown + links('/next', '/last')), '/next': html(shown), '/last': html(shown) });
  const { pages } = await crawl(site.url(), '--crawl-links');
  assert.deepEqual(pages.map(({ title }) => title), ['visible', 'visible', 'visible']);
});

test('a renderer that dies costs only its page', async (t) => {
  const site = await serve(t, {
    '/': page('seed', links('/doomed', '/last')),
    '/doomed': page('doomed', '<img src="/silent">'),
    '/silent': hang,
    '/last': page('last', '<script>document.title += innerWidth</script><img src="/pixel">'),
  });
  const running = start([site.url(), '--crawl-links', '-f', 'a.warc', ...patient]);
  await site.requested('/silent');
  const browser = processGroupOf(processesMentioning(running.temp)[0]);
  assert.ok(browser);
  const renderers = processesMentioning('--type=renderer').filter((pid) => processGroupOf(pid) === browser);
  for (const pid of renderers) spawnSync('kill', ['-KILL', pid]);

  const result = await running.exited;
  assert.equal(result.code, 0, result.stderr);
  const { pages, response } = await archiveOf(result);
  assert.deepEqual(pages.map(({ title }) => title), ['seed', undefined, 'last320']);
  assert.ok(response(site.url('/doomed')) && response(site.url('/pixel')));
});

// Without the network domain renewed, the next pages would pass for downloads.
test('a walk whose network domain cannot be renewed ends with that error', async (t) => {
  const site = await serve(t, { '/': page('seed', links('/next')), '/next': page('next') });
  const refusing = path.resolve(import.meta.dirname, 'support/refusing_chromium.mjs');
  const env = {
    QUOVIX_CHROMIUM: refusing,
    QUOVIX_RELAYED_CHROMIUM: process.env.QUOVIX_CHROMIUM ?? '',
    QUOVIX_REFUSED_METHOD: 'Network.disable',
  };
  const result = await attempt([site.url(), '--crawl-links', '-f', 'a.warc', ...patient], { env });
  assert.equal(result.code, 9, result.stderr);
  assert.match(result.stderr, /could not renew the network domain between pages: .*Network\.disable refused/);
  assert.ok(!fs.existsSync(result.path('a.warc')));
  assert.deepEqual(site.requestsTo('/next'), []);
});

test('the crawl delay is capped, media is fetched, and the spill budget ends a walk', async (t) => {
  const arrivals = [];
  const timed = (body) => (...args) => {
    arrivals.push(performance.now());
    typed('text/html', body)(...args);
  };
  const film = randomBytes(500_000);
  const site = await serve(t, {
    '/': timed(page('seed', links('/film', '/never'))),
    '/film': timed(page('film', '<video preload="none" src="/film.webm"></video>')),
    '/film.webm': typed('video/webm', film),
    '/robots.txt': typed('text/plain', 'User-agent: *\nCrawl-delay: 600'),
  });
  const options = ['--crawl-delay-cap', 3, '--crawl-media-sources', '--archive-spill-max-bytes', 400_000];
  const { captured, response } = await crawl(site.url(), '--crawl-links', ...options);
  assert.deepEqual(captured, ['seed', 'film']);
  // The body that crosses the budget is kept only up to it.
  const { payload, field } = response(site.url('/film.webm'));
  assert.ok(payload.length < 400_000 && payload.equals(film.subarray(0, payload.length)));
  assert.equal(field('WARC-Truncated'), 'length');
  assert.ok(arrivals[1] - arrivals[0] >= 3000);
});

test('SIGINT ends every crawl with what it has', async (t) => {
  const routes = { '/': page('seed', links('/next')), '/robots.txt': typed('text/plain', 'User-agent: *\nCrawl-delay: 600') };
  const sites = [await serve(t, routes), await serve(t, routes)];
  const args = [...sites.map((site) => site.url()), '--crawl-links', '--crawl-delay-cap', 0, '-f', 'a.warc', '-l', 'info', ...patient];
  const running = start(args, { detached: true });
  await running.logged(/Starting WARC capture walk[^]+Starting WARC capture walk/);
  process.kill(-running.child.pid, 'SIGINT');

  const result = await running.exited;
  assert.equal(result.code, 0, result.stderr);
  for (const name of ['a-1.warc', 'a-2.warc']) assert.deepEqual((await archiveOf(result, name)).captured, ['seed']);
});

test('pages that move are each captured with their view and text, within their time-outs', { concurrency: 2 }, async (t) => {
  const rows = [
    // These come to rest at once, as in one capture, so the whole crawl, the browser's start
    // included, takes less than one page's time-out, where each page that is followed runs to its
    // time-out and the crawl to at least one and a half of them. The time-out is long enough that
    // a slow build on a loaded machine, which takes a sixth of it, stays well inside.
    { name: 'reloads for ever', script: '<script>onload = () => location.reload()</script>', timeout: 60, copies: 2, rests: true, server: true },
    { name: 'refreshes itself', script: '<meta http-equiv="refresh" content="0.5">', timeout: 60, copies: 2, rests: true },
    { name: 'goes between two places', script: '<script>setTimeout(() => { location.search = location.search ? "" : "?b" }, 20)</script>', timeout: 60, copies: 2, rests: true },
    // This one runs to its time-out, and is then captured and left in well under 5 s, where a call
    // that waited on a navigation took 30 s. A page that takes a while to leave widens the moment in
    // which a navigation is committed but not yet done, where that stall began, to one page in two.
    { name: 'keeps going to new places', script: `<script>setTimeout(() => { location.search = \`?n=\${Number(location.search.slice(3)) + 1}\` }, 30);
      onpagehide = () => { for (const end = performance.now() + 25; performance.now() < end;); }</script>`, timeout: 3, copies: 5 },
  ];
  const assertCaptured = async (bytes, site, paths, elapsed, { name, timeout, copies, rests }) => {
    const bound = rests ? timeout : copies * (timeout + 5);
    assert.ok(elapsed < bound * 1000, `${elapsed} ms`);
    const records = await readWarc(bytes);
    const directory = makeDirectory();
    for (const path of paths) {
      const record = (scheme) => records.find(({ url }) => url === `urn:${scheme}:${site.url(path)}`);
      assert.ok(record('view') && record('text'), `${path} has no view or no text`);
      assert.match(record('text').payload.toString(), new RegExp(name));
      fs.writeFileSync(`${directory}/view`, record('view').payload);
      assertColour(picture(`${directory}/view`), 300, 200, 'lime');
    }
  };

  await Promise.all(rows.map((row) => t.test(row.name, async (t) => {
    const paths = Array.from({ length: row.copies }, (_, copy) => `/moving${copy}`);
    const routes = { '/': page('seed', links(...paths)) };
    for (const path of paths) routes[path] = page(row.name, `<body style="background:lime">${row.script}`);
    const site = await serve(t, routes);
    const args = [site.url(), '--crawl-links', '--crawl-page-timeout', row.timeout, '-x', 320, '-y', 240];
    let began = performance.now();
    const result = await capture([...args, '-f', 'a.warc']);
    await assertCaptured(result.read('a.warc'), site, paths, performance.now() - began, row);
    if (!row.server) return;
    const server = await startServer(t, ['--allow-ip-range', '127.0.0.1/32']);
    began = performance.now();
    const fields = { output_type: 'warc', crawl_links: true, crawl_page_timeout: row.timeout, browser_width: 320, browser_height: 240 };
    const response = await server.get(site.url(), fields);
    assertAnswer(response, 200);
    await assertCaptured(response.bytes, site, paths, performance.now() - began, row);
  })));
});
