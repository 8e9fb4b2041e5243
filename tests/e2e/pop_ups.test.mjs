import assert from 'node:assert/strict';
import test from 'node:test';
import { capture } from './support/quovix.mjs';
import { html, redirect, reply, serve } from './support/site.mjs';

test('pop-ups are recorded with their bodies and closed, those that make no request or are sent nowhere too', async (t) => {
  const site = await serve(t, {
    '/': html(`<script>
      const windows = [open('/page'), open('/file.bin'), open(), open('about:blank'), open('', 'named'), open('/to-data'), open('/to-blank')];
      windows[3].document.write('<p>written by the opener');
      const check = () => (windows.every((w) => w.closed) ? (document.body.id = 'done') : setTimeout(check, 20));
      onload = check;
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
