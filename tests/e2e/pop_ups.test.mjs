import assert from 'node:assert/strict';
import test from 'node:test';
import { capture } from './support/quovix.mjs';
import { hang, html, redirect, reply, serve } from './support/site.mjs';

const closedOrHidden = `
  const check = () => (windows.every((w) => (sent.has(w) ? w.closed : !w.closed && w.document.visibilityState === 'hidden'))
    ? (document.body.id = 'done')
    : setTimeout(check, 20));
  onload = check;`;

// Runs `then` once the empty pop-up `w` is hidden, as the tab makes it once it has taken it in.
// Its document does not always tell of the change by an event.
const whenHidden = `
  function whenHidden(w, then) {
    if (w.document.visibilityState === 'hidden') return then();
    setTimeout(() => whenHidden(w, then), 10);
  }`;

test('pop-ups are recorded with their bodies and closed, those sent nowhere too; empty ones are kept hidden', async (t) => {
  const site = await serve(t, {
    '/': html(`<script>
      const windows = [open('/page'), open('/file.bin'), open(), open('about:blank'), open('', 'named'), open('/to-data'), open('/to-blank')];
      windows[3].document.write('<p>written by the opener');
      const sent = new Set([0, 1, 5, 6].map((i) => windows[i]));
      ${closedOrHidden}
      </script><p>opener`),
    '/page': html('<p>a pop-up'),
    '/file.bin': reply(200, { 'content-type': 'application/octet-stream', 'content-disposition': 'attachment' }, 'the bytes'),
    // Their next hop is never paused, so no document of theirs ends as a load.
    '/to-data': redirect('data:text/html,<p>nowhere'),
    '/to-blank': redirect('about:blank'),
  });

  const run = await capture([site.url(), '--wait-for', 'css:#done', '-f', 'a.png', '--har', 'a.har', '--har-capture-bodies']);
  const entries = JSON.parse(run.read('a.har', 'utf8')).log.entries;
  const bodyOf = (path) => entries.find(({ request }) => request.url === site.url(path))?.response.content.text;
  assert.match(bodyOf('/page'), /a pop-up/);
  assert.equal(bodyOf('/file.bin'), 'the bytes');
  assert.deepEqual(site.requests.map(({ path }) => path).filter((path) => path !== '/robots.txt').sort(), ['/', '/file.bin', '/page', '/to-blank', '/to-data']);
});

test('a pop-up opened empty and sent somewhere later gets there and is recorded, a download too', async (t) => {
  const site = await serve(t, {
    '/': html(`<form target="formwin" method="post" action="/posted"><input name="a" value="b"></form><script>${whenHidden}
      const later = open();
      whenHidden(later, () => (later.location = '/later.html'));
      const formwin = open('', 'formwin');
      document.forms[0].submit();
      const download = open();
      download.location = '/file.bin';
      const windows = [later, formwin, download];
      const sent = new Set(windows);
      ${closedOrHidden}
      </script><p>opener`),
    '/later.html': html('<p>sent later'),
    '/posted': html('<p>posted'),
    '/file.bin': reply(200, { 'content-type': 'application/octet-stream', 'content-disposition': 'attachment' }, 'the bytes'),
  });

  const run = await capture([site.url(), '--wait-for', 'css:#done', '-f', 'a.png', '--har', 'a.har', '--har-capture-bodies']);
  const entries = JSON.parse(run.read('a.har', 'utf8')).log.entries;
  const entryOf = (path) => entries.find(({ request }) => request.url === site.url(path));
  assert.match(entryOf('/later.html')?.response.content.text, /sent later/);
  assert.equal(entryOf('/posted')?.request.method, 'POST');
  assert.equal(entryOf('/posted')?.request.postData?.text, 'a=b');
  assert.match(entryOf('/posted')?.response.content.text, /posted/);
  assert.equal(entryOf('/file.bin')?.response.content.text, 'the bytes');
  const requested = site.requests.filter(({ path }) => path !== '/robots.txt');
  assert.deepEqual(requested.map(({ method, path }) => `${method} ${path}`).sort(), ['GET /', 'GET /file.bin', 'GET /later.html', 'POST /posted']);
  assert.equal(site.requestsTo('/posted')[0].body.toString(), 'a=b');
});

// Each is first kept empty, the last two on a document that starts a load which never ends; the
// last hop of the next navigation is never paused.
test('a pop-up kept empty and sent on to a data: or about:blank redirect is closed, one with a load under way too', async (t) => {
  const site = await serve(t, {
    '/': html(`<script>
      // Each asks for a URL of its own: the second of two alike would wait for the first to end.
      const loading = (query) => URL.createObjectURL(new Blob(
        ['<script>fetch(' + JSON.stringify(location.origin + '/never?' + query) + ')</' + 'script>'], { type: 'text/html' }));
      const windows = [open(), open(), open(loading('a')), open(loading('b'))];
      let underWay = false;
      fetch('/nevers-seen').then(() => (underWay = true));
      const targets = ['/to-data', '/to-blank', '/to-data', '/to-blank'];
      const ready = (w, i) => w.document.visibilityState === 'hidden' && (i < 2 || underWay);
      windows.forEach((w, i) => {
        const send = () => (ready(w, i) ? (w.location = targets[i]) : setTimeout(send, 10));
        send();
      });
      const check = () => (windows.every((w) => w.closed) ? (document.body.id = 'done') : setTimeout(check, 20));
      onload = check;
      </script><p>opener`),
    '/never': hang,
    '/nevers-seen': async (_, response) => {
      await site.requested('/never', 2);
      response.writeHead(200).end();
    },
    '/to-data': redirect('data:text/html,<p>nowhere'),
    '/to-blank': redirect('about:blank'),
  });

  await capture([site.url(), '--wait-for', 'css:#done', '-f', 'a.png']);
  const requested = site.requests.map(({ path }) => path).filter((path) => path !== '/robots.txt');
  assert.deepEqual(requested.sort(), ['/', '/never', '/never', '/nevers-seen', '/to-blank', '/to-blank', '/to-data', '/to-data']);
});

// Chromium gives up the first document as the pop-up is sent on, and says nothing of it.
test('a pop-up sent on while its first document is unanswered is closed once the next one came', async (t) => {
  const site = await serve(t, {
    '/': html(`<script>
      const w = open('/first');
      fetch('/first-seen').then(() => (w.location = '/hop'));
      const check = () => (w.closed ? (document.body.id = 'done') : setTimeout(check, 20));
      onload = check;
      </script><p>opener`),
    '/first': hang,
    '/first-seen': async (_, response) => {
      await site.requested('/first');
      response.writeHead(200).end();
    },
    '/hop': redirect('/page'),
    '/page': html('<p>the next document'),
  });

  const run = await capture([site.url(), '--wait-for', 'css:#done', '-f', 'a.png', '--har', 'a.har', '--har-capture-bodies', '--network-log', 'a.json']);
  const entries = JSON.parse(run.read('a.har', 'utf8')).log.entries;
  assert.match(entries.find(({ request }) => request.url === site.url('/page'))?.response.content.text, /the next document/);
  const ends = JSON.parse(run.read('a.json', 'utf8')).log.filter(({ type }) => type === 'complete');
  assert.deepEqual(ends.filter(({ url }) => url === site.url('/first')).map((end) => [end.http_status, end.err_message]), [[0, 'ERR_ABORTED']]);
  assert.equal(ends.find(({ url }) => url === site.url('/hop'))?.http_status, 302);
});
