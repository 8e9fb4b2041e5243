import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { assertColour, frames, picture } from './support/picture.mjs';
import { attempt, capture, makeDirectory, pageText, run } from './support/quovix.mjs';
import { allowLoopback, startServer } from './support/server.mjs';
import { closedOrigin, hang, html, redirect, reply, serve, typed } from './support/site.mjs';
import { readWarc } from './support/warc.mjs';

const later = (milliseconds, route) => (...args) => setTimeout(() => route(...args), milliseconds);
const write = (text) => `document.body.append('${text}')`;

test('each wait rule waits for its moment', { concurrency: 3 }, async (t) => {
  const afterLoad = (action) => html(`<body><script>onload = () => setTimeout(() => { ${action} }, 1500)</script>`);
  // A frame whose every answer is a redirect to the next, so the network is never quiet until the
  // last. The browser follows a frame's redirects itself: the chain goes on at the server's pace
  // even while the page's own thread is held up, which a loop of the page's fetches would not.
  const hops = 15; // the browser follows at most 20 redirects
  const chain = html(`<body><script>onload = () => {
    const frame = document.createElement('iframe');
    frame.onload = () => { ${write('done')} };
    frame.src = '/link?0';
    document.body.append(frame);
  }</script>`);
  const link = (request, response) => {
    const step = Number(request.url.split('?')[1]);
    const answer = step < hops ? redirect(`/link?${step + 1}`) : typed('text/plain', '.');
    later(60, answer)(request, response);
  };
  let lateSent, heldSent;
  // Long beside what the capture and the browser's shut-down take, even on a slow build.
  const heldDelay = 8;
  const site = await serve(t, {
    '/load': html(`<body><img src="/slow"><script>onload = () => ${write('done')}</script>`),
    '/slow': later(1500, reply(404)),
    '/stuck': html('done<img src="/hang">'),
    '/hang': hang,
    // Sent late, so that a delay counted from the start of the load would end too soon.
    '/late': later(1000, (_, response) => {
      lateSent = performance.now();
      response.writeHead(200, { 'content-type': 'text/html' }).end(html('done'));
    }),
    // On its way to a page that is slow to come when a delay counted from the first one ends.
    '/leaving': html('wrong<script>onload = () => location = "/held"</script>'),
    '/held': later(heldDelay * 1000 + 1000, (_, response) => {
      heldSent = performance.now();
      response.writeHead(200, { 'content-type': 'text/html' }).end(html('done'));
    }),
    '/chain': chain,
    '/link': link,
    '/event': afterLoad(`${write('done')}; dispatchEvent(new Event('it "is" ready'))`),
    '/inline': html('done<script>dispatchEvent(new Event("early"))</script><img src="/hang">'),
    '/element': afterLoad(`document.body.innerHTML = '<p title="it\\'s">done</p>'`),
    '/sandboxed': reply(200, { 'content-type': 'text/html', 'content-security-policy': 'sandbox' }, 'done'),
    '/refresh': html('<meta http-equiv="refresh" content="0; url=/trickle">wrong'),
    '/leave': html('wrong<script>onload = () => location = "/trickle"</script>'),
    '/trickle': later(1500, (_, response) => {
      response.writeHead(200, { 'content-type': 'text/html' }).write(html(' '.repeat(2000)));
      setTimeout(() => response.end('done'), 1500);
    }),
    '/rewritten': afterLoad(`document.open(); document.write('done'); document.close();
      setTimeout(() => dispatchEvent(new Event('again')))`),
    '/dialogs': html(`<body><script>alert(1); if (!confirm(1) && prompt(1) === null) ${write('done')}</script>`),
    '/endless': (_, response) => response.writeHead(200, { 'content-type': 'text/html' }).write(html('<p>done</p>')),
  });
  await Promise.all([
    ['/load', 'load'],
    ['/stuck', 'immediate'],
    ['/chain', 'networkidle0'],
    ['/chain', 'networkidle2:0.1'],
    ['/event', 'js:it "is" ready'],
    ['/inline', 'js:early'],
    ['/element', `css:p[title="it's"]`],
    ['/sandboxed', 'load'],
    ['/dialogs', 'load'],
    ['/refresh', 'load'],
    ['/leave', 'load'],
    ['/leave', 'networkidle0'],
    ['/rewritten', 'js:again'],
    ['/endless', 'css:p'],
  ].map(([path, rule]) =>
    t.test(`${rule} on ${path}`, async () => {
      assert.equal(await pageText([site.url(path), '--wait-for', rule]), 'done');
    })).concat(t.test('2.5 on /late', async () => {
      // The page is ready only after the last of it was sent, so a run that waited its 2.5 seconds
      // from there cannot end any sooner, however slow the machine.
      assert.equal(await pageText([site.url('/late'), '--wait-for', '2.5']), 'done');
      const waited = performance.now() - lateSent;
      assert.ok(waited >= 2500, `${waited} ms`);
    }), t.test(`${heldDelay} on /leaving`, async () => {
      // The page that it was following is captured as soon as it is there: a run that waited the
      // delay again would end that long after it was sent at the earliest, and one that does not
      // is done, the browser shut down, long before.
      assert.equal(await pageText([site.url('/leaving'), '--wait-for', heldDelay]), 'done');
      const waited = performance.now() - heldSent;
      assert.ok(waited < heldDelay * 1000, `${waited} ms`);
    })));
});

test('a page that reloads itself is captured on one of its loads', { concurrency: 3 }, async (t) => {
  const page = (head) => html(`${head}<div style="height:100vh;background:lime">again</div>`);
  const leave = (path) => html(`wrong<script>onload = () => location = "${path}"</script>`);
  const site = await serve(t, {
    '/script': page('<script>onload = () => location.reload()</script>'),
    '/meta': page('<meta http-equiv="refresh" content="0;url=/meta?again">'),
    '/red': html('<meta http-equiv="refresh" content="1;url=/lime"><body style="background:red">'),
    '/lime': html('<body style="background:lime">'),
    '/a': leave('/b'),
    '/b': leave('/c'),
    '/c': html('done'),
    '/go': leave('/moved'),
    '/moved': redirect('/landed'),
    '/landed': html('done'),
    '/bounce': html('again<script>onload = () => location = "/back"</script>'),
    '/back': redirect('/bounce'),
    // A check that sets a cookie, then reloads.
    '/once': (request, response) => response.writeHead(200, { 'content-type': 'text/html' }).end(
      request.headers.cookie ? html('again') : html('wrong<script>onload = () => { document.cookie = "seen=1"; location.reload() }</script>')),
  });
  const shows = {
    png: (result) => assertColour(picture(result.path('out')), 10, 10, 'lime', 8),
    markdown: (result) => assert.match(result.read('out', 'utf8'), /^again$/m),
    warc: async (result, url) => {
      const records = await readWarc(result.read('out'));
      const find = (type, target) => records.find((record) => record.type === type && record.url === target);
      assert.equal(find('response', url)?.status, 200);
      assert.match(find('resource', `urn:text:${url}`).payload.toString(), /again/);
      assert.equal(find('resource', `urn:view:${url}`).payload.toString('latin1', 1, 4), 'PNG');
    },
  };
  const server = await startServer(t, allowLoopback);
  // The network of a page that goes on reloading is never quiet, unless it is held on one load.
  const waits = [['load', Object.keys(shows)], ['networkidle0', Object.keys(shows)], ['networkidle2', ['markdown']]];
  await Promise.all([
    ...['/script', '/meta'].flatMap((path) => waits.flatMap(([wait, types]) => types.map((type) =>
      t.test(`${type} of ${path} at ${wait}`, async () => {
        // With the default time-out, which a capture that follows the page from load to load outlives.
        const result = await run([site.url(path), '-t', type, '-f', 'out', '--wait-for', wait]);
        assert.equal(result.code, 0, result.stderr);
        await shows[type](result, site.url(path));
      })))),
    // Its default wait is networkidle0.
    ...['/script', '/meta', '/once'].map((path) =>
      t.test(`${path} through the server`, async () => {
        const response = await server.send(`/?${new URLSearchParams({ url: site.url(path), output_type: 'markdown' })}`);
        assert.equal(response.status, 200, response.text);
        assert.match(response.text, /^again$/m);
      })),
    ...['load', 'networkidle0'].map((wait) =>
      t.test(`/once at ${wait}`, async () => assert.equal(await pageText([site.url('/once'), '--wait-for', wait]), 'again'))),
    // Each new place the page goes to is followed; only a move that it has made before is held off.
    ...[
      ...Array(5).fill(['/a', 'done']),
      ['/go', 'done'],
      ['/bounce', 'again'],
    ].map(([path, text], run) =>
      t.test(`${path} #${run}`, async () => assert.equal(await pageText([site.url(path)]), text))),
    t.test('a film still shows where the page goes', async () => {
      const result = await capture([site.url('/red'), '--video-duration', 3, '-f', 'out.webm']);
      assertColour(frames(result.path('out.webm')).at(-1), 10, 10, 'lime', 8);
    }),
  ]);
});

test('a page that moves while it is captured is captured where it comes to rest', { concurrency: 3 }, async (t) => {
  const lines = Array.from({ length: 250 }, (_, line) => `<p>line ${line}</p>`).join('');
  const lime = (body) => html(`<body style="background:lime">${body}`);
  const ticking = (step) => lime(`still<script>let n = 0; setInterval(() => { ${step} }, 300)</script>`);
  const site = await serve(t, {
    // Without the cookie, it goes soon after its load to a gate that sets one and sends it back.
    // Meanwhile it loads what an archive waits for, which makes sure that this happens while the
    // page is captured.
    '/bounce': lime(`${lines}<script>if (!document.cookie) onload = () => {
      new Image().src = '/slow';
      setTimeout(() => location = '/gate', 300);
    }</script>`),
    '/slow': later(1500, reply(404)),
    '/gate': reply(200, { 'content-type': 'text/html', 'set-cookie': 'passed=1' },
      html('<body style="background:red">gate<script>location.replace("/bounce")</script>')),
    '/once': (request, response) => response.writeHead(200, { 'content-type': 'text/html' }).end(
      request.headers.cookie ? lime('<p id="after">after</p>') : html('before<script>onload = () => { document.cookie = "seen=1"; location.reload() }</script>')),
    // Its URL changes without a request.
    '/replaced': ticking("history.replaceState(null, '', '?' + ++n)"),
    '/hashed': ticking('location.hash = ++n'),
    // It goes where no request is sent, while the frame goes on loading.
    ...Object.fromEntries(['mailto:a@b.c', 'myapp://open'].map((target) =>
      [`/${target.split(':')[0]}`, lime(`still<img src="/hang"><script>setTimeout(() => location = "${target}", 50)</script>`)])),
    '/hang': hang,
    ...Object.fromEntries(Array.from({ length: 6 }, (_, n) => [`/p${n + 1}`, lime(`page ${n + 1} <a href="/p${n + 2}">next</a>`)])),
  });
  const server = await startServer(t, allowLoopback);
  const bounced = (text) => {
    assert.match(text, /line 249/);
    assert.doesNotMatch(text, /gate/);
  };
  const viewOf = (bytes) => picture(path.join(makeDirectory({ 'view.png': bytes }), 'view.png'));
  const fullPage = (image) => {
    assert.ok(image.height > 5000, `${image.width}x${image.height}`);
    assertColour(image, 10, image.height - 10, 'lime', 8);
  };
  const archived = async (bytes, url, text) => {
    const records = await readWarc(bytes);
    const find = (type, target) => records.find((record) => record.type === type && record.url === target);
    text(find('resource', `urn:text:${url}`).payload.toString());
    assertColour(viewOf(find('resource', `urn:view:${url}`).payload), 10, 10, 'lime', 8);
  };
  const script = ['--javascript', `document.body.insertAdjacentHTML('beforeend', '<p>injected</p>')`];
  // Once, on the document after the reload.
  const injected = (text) => assert.deepEqual(text.split(/\s+/).filter(Boolean), ['after', 'injected']);
  const still = (text) => assert.equal(text.trim(), 'still');
  const next = ['--javascript', 'document.querySelector("a").click()'];
  // The script is followed from the first page only.
  const second = (text) => assert.deepEqual(text.match(/page \d/g), ['page 2']);

  await Promise.all([
    // path, arguments, output type, check of what was written
    ...[
      ['/bounce', ['--full-page', '-x', 800, '-y', 400], 'png', (result) => fullPage(picture(result.path('out')))],
      ['/bounce', ['--markdown-embed-content'], 'markdown', (result) => bounced(result.read('out', 'utf8'))],
      ['/bounce', ['--wait-for', 'networkidle0'], 'markdown', (result) => bounced(result.read('out', 'utf8'))],
      ['/bounce', [], 'warc', (result) => archived(result.read('out'), site.url('/bounce'), bounced)],
      ['/bounce', [], 'pdf', (result) => bounced(execFileSync('pdftotext', [result.path('out'), '-']).toString())],
      ['/once', script, 'markdown', (result) => injected(result.read('out', 'utf8'))],
      ['/once', [...script, '--wait-for', 'css:#after'], 'markdown', (result) => injected(result.read('out', 'utf8'))],
      ['/once', script, 'warc', (result) => archived(result.read('out'), site.url('/once'), injected)],
      ['/replaced', ['--wait-for', 'networkidle0'], 'markdown', (result) => still(result.read('out', 'utf8'))],
      ['/hashed', ['--wait-for', 'networkidle2'], 'markdown', (result) => still(result.read('out', 'utf8'))],
      ['/hashed', ['--wait-for', 'networkidle0'], 'warc', (result) => archived(result.read('out'), site.url('/hashed'), still)],
      ['/mailto', ['--wait-for', 0.5], 'txt', (result) => still(result.read('out', 'utf8'))],
      ['/myapp', ['--wait-for', 0.5], 'txt', (result) => still(result.read('out', 'utf8'))],
      ['/p1', next, 'txt', (result) => second(result.read('out', 'utf8'))],
    ].map(([page, args, type, check]) =>
      t.test(`${type} of ${page} ${args.join(' ')}`, async () => await check(await capture([site.url(page), ...args, '-t', type, '-f', 'out'])))),
    // Through the server: its default wait is networkidle0.
    ...[
      ['/bounce', { wait_for: 'load', full_page: 1, browser_width: 800, browser_height: 400 }, (bytes) => fullPage(viewOf(bytes))],
      ['/replaced', { output_type: 'markdown' }, (bytes) => still(`${bytes}`)],
      ['/hashed', { output_type: 'markdown' }, (bytes) => still(`${bytes}`)],
    ].map(([page, fields, check]) =>
      t.test(`${page} through the server`, async () => {
        const response = await server.send(`/?${new URLSearchParams({ url: site.url(page), timeout: 120, ...fields })}`);
        assert.equal(response.status, 200, response.text.slice(0, 500));
        check(response.bytes);
      })),
  ]);
});

test('the main document decides whether the load failed', { concurrency: 3 }, async (t) => {
  const closed = await closedOrigin();
  const keys = makeDirectory();
  execFileSync('openssl', 'req -x509 -newkey rsa:2048 -nodes -subj /CN=x -keyout key -out cert'.split(' '), { cwd: keys, stdio: 'ignore' });
  const tls = { key: fs.readFileSync(`${keys}/key`), cert: fs.readFileSync(`${keys}/cert`) };
  const secure = await serve(t, { '/': 'fine' }, { tls });
  const site = await serve(t, {
    '/missing': reply(404, { 'content-type': 'text/html' }, 'fine<img src="/slow">'),
    '/slow': later(500, typed('image/png', '')),
    '/empty': reply(503),
    '/refresh': '<meta http-equiv="refresh" content="0; url=/gone">',
    '/gone': later(500, reply(410, {}, 'gone')),
    '/dead-end': redirect(closed),
    '/loop': redirect('/loop'),
    '/garbled': reply(200, { 'content-type': 'text/html', 'content-encoding': 'gzip' }, 'not gzip'),
    '/attachment': reply(200, { 'content-disposition': 'attachment' }, 'x'),
    '/framed': `fine<iframe src="/missing"></iframe><iframe src="${closed}"></iframe>`,
    '/moved': redirect('/framed'),
  });

  await Promise.all([
    ...[
      [site.url('/missing'), 'HTTP 404'],
      [site.url('/empty'), 'HTTP 503'],
      [site.url('/refresh'), 'HTTP 410'],
      [site.url('/dead-end'), 'Connection refused (code -102)'],
      [site.url('/loop'), 'Too many redirects (code -310)'],
      [site.url('/garbled'), 'Error (code -330)'],
      [site.url('/attachment'), 'Request aborted (code -3)'],
      [secure.url(), 'SSL certificate error'],
    ].map(([url, message]) =>
      t.test(message, async () => {
        const result = await attempt([url, '-f', 'a.png']);
        assert.equal(result.code, 7, result.stderr);
        assert.ok(result.stderr.endsWith(`Load error: ${message}\n`), result.stderr);
        assert.deepEqual(fs.readdirSync(result.cwd), []);
      })),
    ...[[site.url('/moved')], [site.url('/missing'), '--no-fail'], [secure.url(), '--allow-unsafe-ssl']].map((args) =>
      t.test(args.join(' '), async () => assert.equal(await pageText(args), 'fine'))),
  ]);
});

test('with several pages, each failure is named with its page', async (t) => {
  const closed = await closedOrigin();
  const site = await serve(t, { '/missing': reply(404, { 'content-type': 'text/html' }, 'no'), '/': 'fine' });
  // A password in an address is not shown.
  const missing = site.url('/missing').replace('//', '//ann:s3cret@');
  const result = await attempt([missing, site.url(), `${closed}/`, '-t', 'txt']);
  assert.equal(result.code, 7, result.stderr);
  assert.doesNotMatch(result.stderr, /s3cret/);
  const lines = result.stderr.trimEnd().split('\n').filter((line) => /^(http|Load)/.test(line));
  assert.deepEqual(lines, [
    `${site.url('/missing').replace('//', '//[FILTERED]@')}: Load error: HTTP 404`,
    `${closed}/: Load error: Connection refused (code -102)`,
    'Load error: HTTP 404',
  ]);
  assert.deepEqual(fs.readdirSync(result.cwd).map((name) => result.read(name, 'utf8')), ['fine\n']);
});

test('a page reads back what is emulated', async (t) => {
  const site = await serve(t, {
    '/': html(`<body><script>navigator.geolocation.getCurrentPosition(({ coords }) => {
      const gl = document.createElement('canvas').getContext('webgl');
      document.body.textContent = JSON.stringify({
        window: [innerWidth, innerHeight, devicePixelRatio], agent: navigator.userAgent,
        language: navigator.language, platform: navigator.platform, touch: navigator.maxTouchPoints,
        dark: matchMedia('(prefers-color-scheme: dark)').matches, print: matchMedia('print').matches,
        zone: Intl.DateTimeFormat().resolvedOptions().timeZone, place: [coords.latitude, coords.longitude],
        memory: navigator.deviceMemory, cores: navigator.hardwareConcurrency, usb: typeof navigator.usb,
        gpu: [gl.getParameter(0x9245), gl.getParameter(0x9246)], cookie: document.cookie,
      });
      dispatchEvent(new Event('read'));
    })</script>`),
  });
  const vendor = `it's "\\\n</script>`;
  const text = await pageText([
    site.url(), '--wait-for', 'js:read', '-x', 500, '-y', 400, '--device-scale-factor', 2,
    '--user-agent', 'Agent/1', '--accept-language', 'de-AT', '--platform', 'Plan9',
    '--emulate-touch-points', 3, '--emulate-dark-mode', '--emulate-media', 'print',
    '--emulate-timezone', 'Asia/Tokyo', '--emulate-geolocation', 'geo:48.2,16.4', '--emulate-memory', 3,
    '--emulate-hardware-concurrency', 13, '--emulate-disable-usb', '--emulate-gpu-vendor', vendor,
    '--emulate-gpu-renderer', 'R', '--cookie', 'a=1', '--cookie', 'b=2; HttpOnly',
  ]);
  assert.deepEqual(JSON.parse(text), {
    window: [500, 400, 2], agent: 'Agent/1', language: 'de-AT', platform: 'Plan9', touch: 3, dark: true,
    print: true, zone: 'Asia/Tokyo', place: [48.2, 16.4], memory: 4, cores: 13, usb: 'undefined',
    gpu: [vendor, 'R'], cookie: 'a=1',
  });
  assert.equal(site.requestsTo('/')[0].headers.cookie, 'a=1; b=2');
});

test('the window size is there for the first script of every page', async (t) => {
  // Each capture loads its page after the blank one, directly or through a redirect to another
  // site; several of them make a late size likely.
  const page = html('<script>document.write(`${outerWidth}x${outerHeight}`)</script>');
  const other = await serve(t, { '/': page }, { host: '127.0.0.2' });
  const site = await serve(t, { '/': page, '/moved': redirect(other.url()) });
  const pages = Array.from({ length: 8 }, (_, i) => site.url(`/${i % 2 ? 'moved' : ''}?${i}`));
  const result = await capture([...pages, '-x', 1000, '-y', 700, '-t', 'txt', '-f', '-']);
  assert.deepEqual(result.stdout.trimEnd().split('\n'), Array(8).fill('1000x700'));
  assert.equal(other.requestsTo('/').length, 4);
});

test('headers go to same-site main documents only, and no secret is logged', async (t) => {
  const other = await serve(t, { '/': 'elsewhere' }, { host: '127.0.0.2' });
  const site = await serve(t, {
    '/': redirect('/page'),
    '/page': '<img src="/image"><iframe src="/frame"></iframe>',
    '/away': redirect(other.url()),
  });
  const secrets = ['-H', 'X-Token: s3cret', '--cookie', 'id=s3cret', '-l', 'trace'];
  const { stderr } = await capture([site.url(), site.url('/away'), '-t', 'txt', ...secrets]);
  const reached = [...site.requests, ...other.requests].filter((request) => request.headers['x-token']);
  assert.deepEqual(reached.map((request) => request.path).sort(), ['/', '/away', '/page']);
  assert.doesNotMatch(stderr, /s3cret/);
});

test('a cookie with a domain reaches sub-domains', async (t) => {
  const site = await serve(t, { '/': 'ok' });
  const proxy = await serve(t, { '*': (request, response) => response.end(request.headers.cookie ?? 'none') });
  const through = ['--proxy-server', proxy.origin, '--skip-robots-txt'];
  const cookie = ['--cookie', 'a=1; Domain=site.example'];
  assert.equal(await pageText(['http://www.site.example/', ...through, ...cookie]), 'a=1');
  assert.equal(await pageText(['http://other.example/', ...through, ...cookie]), 'none');
  assert.equal((await attempt([site.url(), '--cookie', '__Host-a=1; Domain=site.example'])).code, 5);
});

test('what a page does to its globals does not reach the capture', async (t) => {
  const site = await serve(t, {
    '/': html(`<a href="/next">text</a><img name="body"><img name="querySelectorAll">
      <script>var URL = '/api'; Array.prototype[Symbol.iterator] = null</script>`),
  });
  assert.equal(await pageText([site.url()]), 'text');
  assert.equal((await capture([site.url(), '-t', 'markdown', '-f', '-'])).stdout.trim(), `[text](${site.url('/next')})`);
});

test('modals are removed and the user script runs before the capture', async (t) => {
  const site = await serve(t, { '/': html('<p>story</p><div role="dialog">subscribe</div>') });
  const script = ['--javascript', 'document.querySelector("p").append(" changed")'];
  assert.equal(await pageText([site.url(), '--remove-modals', '--wait-for', 'immediate', ...script]), 'story changed');
});
