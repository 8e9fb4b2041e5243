import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';

import { assertColour, assertSize, isNear, picture, probe } from './support/picture.mjs';
import { attempt, capture } from './support/quovix.mjs';
import { html, serve, typed } from './support/site.mjs';

const halves = html(`<div style="height:50vh;background:red"></div>
  <div style="height:50vh;background:blue"></div>`);

const bandColours = ['red', 'lime', 'blue', 'yellow'];
const bands = (count, style = '') =>
  Array.from({ length: count }, (_, i) =>
    `<div style="height:100px;background:${bandColours[i % 4]};${style}"></div>`).join('');

function assertBands(image, scale, firstRow = 0) {
  for (let y = firstRow; y < image.height; y++) {
    // At a fractional scale an edge falls inside a row.
    const offset = (y / scale) % 100;
    if (!Number.isInteger(scale) && (offset < 2 || offset > 98)) continue;
    for (const x of [0, image.width - 1]) {
      assertColour(image, x, y, bandColours[Math.floor(y / scale / 100) % 4]);
    }
  }
}

test('every still format has the right size and colours, at even and odd sizes', async (t) => {
  const site = await serve(t, { '/': halves });
  const codecs = { png: 'png', jpg: 'mjpeg', webp: 'webp', jxl: 'jpegxl', tiff: 'tiff', bmp: 'bmp', gif: 'gif', apng: 'png', avif: 'av1' };
  for (const [extension, codec] of Object.entries(codecs)) {
    await Promise.all([[640, 480], [641, 481]].map(async ([width, height]) => {
      const name = `a%d:b.${extension}`;
      const result = await capture([site.url(), '-f', name, '-x', width, '-y', height]);
      assert.equal(result.stdout, `${name}\n`);
      assert.doesNotMatch(result.stderr, /ERROR|Svt/);
      assert.deepEqual(fs.readdirSync(result.cwd), [name]);

      const file = result.path(`plain.${extension}`);
      fs.renameSync(result.path(name), file);
      assert.equal(probe(file).stream.codec_name, codec);
      const image = picture(file);
      assertSize(image, width, height);
      assertColour(image, width - 1, 10, 'red', 12);
      assertColour(image, 10, height - 1, 'blue', 12);
      if (['png', 'jpg', 'webp'].includes(extension)) {
        assert.ok(fs.readFileSync(file).includes('Created by quovix 0.28.1'));
      }
    }));
  }
});

test('a fractional scale rounds up and leaves no stray row', async (t) => {
  const site = await serve(t, { '/': halves });
  const size = ['-x', 393, '-y', 851, '--device-scale-factor', 2.75];
  const image = picture((await capture([site.url(), '-f', 'a.png', ...size])).path('a.png'));
  assertSize(image, 1081, 2341);
  assertColour(image, 1080, 2340, 'blue');
});

test('output size and BMP pixel format apply', async (t) => {
  const site = await serve(t, { '/': halves });
  const options = ['-x', 400, '-y', 300, '--image-width', 100, '--bmp-pixel-format', 'rgb565le'];
  const file = (await capture([site.url(), '-f', 'a.bmp', ...options])).path('a.bmp');
  assertSize(picture(file), 100, 300);
  assert.equal(probe(file).stream.pix_fmt, 'rgb565le');
});

test('a selector is scrolled to and cropped, or fails the capture', async (t) => {
  const site = await serve(t, {
    '/': html(`<p id="flat"></p><div style="height:3000px"></div>
      <div title='a"b' style="margin-left:30px;width:120px;height:80px;background:red"></div>
      <div style="height:3000px"></div>`),
  });
  const crop = (selector) =>
    attempt([site.url(), '-f', 'a.png', '--device-scale-factor', 2, '-x', 400, '-y', 300, '--image-selector', selector]);

  const image = picture((await crop(`[title='a"b']`)).path('a.png'));
  assertSize(image, 240, 160);
  assert.ok(image.data.every((value, i) => value === (i % 3 ? 0 : 255)));

  for (const [selector, message] of [
    ['.absent', 'selector ".absent" did not match any element on the page'],
    ['#flat', 'selector "#flat" resolved to a zero-area rect'],
  ]) {
    const result = await crop(selector);
    assert.equal(result.code, 7);
    assert.ok(result.stderr.endsWith(`Load error: Capture region: ${message}\n`), result.stderr);
    assert.deepEqual(fs.readdirSync(result.cwd), []);
  }
});

test('full pages', { concurrency: 3 }, async (t) => {
  const header = '<div style="position:fixed;top:0;width:100%;height:20px;background:black"></div>';
  const site = await serve(t, {
    '/fixed': html(header + bands(10)),
    '/inner': html(`<div style="height:100vh;overflow:auto">${bands(10)}</div>`),
    '/snap': html(`<style>html{scroll-snap-type:y mandatory}div:nth-of-type(4n+1){scroll-snap-align:start}</style>${bands(10)}`),
    '/grows': html(`${bands(10)}<script>let top_ = false; onscroll = () => {
      if (scrollY === 0) top_ = true; else if (top_) document.body.style.paddingBottom = '500px' }</script>`),
    '/lazy': html(`${bands(1).replace('100px', '4000px')}<img loading="lazy" src="/lime.svg" style="display:block;width:400px;height:100px">`),
    '/lime.svg': typed('image/svg+xml', '<svg xmlns="http://www.w3.org/2000/svg" width="400" height="100"><rect width="400" height="100" fill="lime"/></svg>'),
    '/unscaled': html(bands(30, 'width:980px')),
    '/huge': html('<div style="height:30001px"></div>'),
  });
  const args = (path) => [site.url(path), '--full-page', '-f', 'a.png', '-x', 400, '-y', 300];
  const stitch = async (path, ...more) => picture((await capture([...args(path), ...more])).path('a.png'));

  await Promise.all([
    ...[1, 2, 2.75].map((scale) =>
      t.test(`a fixed header shows on top only, at scale ${scale}`, async () => {
        const image = await stitch('/fixed', '--device-scale-factor', scale);
        assertSize(image, 400 * scale, 1000 * scale);
        assertColour(image, 5, 5, 'black');
        assertBands(image, scale, Math.ceil(21 * scale));
      })),
    ...['/inner', '/snap', '/grows'].map((path) =>
      t.test(`every row of ${path} is in its place`, async () => {
        const image = await stitch(path);
        assertSize(image, 400, 1000);
        assertBands(image, 1);
      })),
    t.test('lazy images are loaded', async () => {
      assertColour(await stitch('/lazy'), 200, 4050, 'lime');
    }),
    t.test('a desktop layout shrunk to a phone is stitched as it is shown', async () => {
      const image = await stitch('/unscaled', '--emulate-mobile-device');
      const zoom = 400 / 980;
      assertSize(image, 400, Math.ceil(3000 * zoom));
      for (let band = 0; band < 30; band++) {
        assert.ok(isNear(image.at(200, Math.round((band * 100 + 50) * zoom)), bandColours[band % 4]), `band ${band}`);
      }
    }),
    t.test('too many segments is an error', async () => {
      const result = await attempt(args('/huge'));
      assert.equal(result.code, 6);
      // The run's last line says why, not only the log above it.
      const cause = 'Encoding failed: Full page discovery failed: Page requires 101 segments, max is 100\n';
      assert.ok(result.stderr.endsWith(cause), result.stderr);
    }),
  ]);
});
