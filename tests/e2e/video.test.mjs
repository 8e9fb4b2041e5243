import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';

import { assertColour, assertSize, frames, probe } from './support/picture.mjs';
import { attempt, capture, start } from './support/quovix.mjs';
import { html, serve } from './support/site.mjs';

const routes = {
  '/': html(`<meta name="viewport" content="width=device-width"><body style="background:blue">
    <style>@keyframes slide { to { margin-left: 200px } }</style>
    <div id="box" style="width:60px;height:40px;background:red"></div>
    <div style="width:40px;height:40px;background:lime;animation:slide 3.7s linear infinite"></div>`),
  '/still': html('<body style="background:red">'),
};

test('videos and animations have the asked length, and move', async (t) => {
  const site = await serve(t, routes);
  const codecs = { mp4: 'h264', webm: 'vp9', mkv: 'vp9', gif: 'gif', apng: 'apng', avif: 'av1' };
  for (const [extension, codec] of Object.entries(codecs)) {
    const video = ['mp4', 'webm', 'mkv'].includes(extension);
    const kind = video ? 'video' : 'image';
    const options = ['-x', 641, '-y', 481, `--${kind}-duration`, 2, `--${kind}-framerate`, 10];
    const file = (await capture([site.url(), '-f', `a.${extension}`, ...options])).path(`a.${extension}`);

    const { format, stream } = probe(file);
    assert.equal(stream.codec_name, codec);
    // APNG has no duration of its own, only its frames' delays.
    if (extension === 'apng') assert.equal(stream.r_frame_rate, '10/1');
    else assert.equal(+(stream.duration ?? format.duration), 2, extension);
    if (video) assert.equal(format.tags.comment ?? format.tags.COMMENT, 'Created by quovix 0.28.1');

    const all = frames(file);
    assert.equal(all.length, 20, extension);
    assertSize(all[0], ...(extension === 'mp4' ? [640, 480] : [641, 481]));
    assertColour(all[19], 20, 20, 'red', 16);
    const slider = (frame) => Array.from({ length: 300 }, (_, x) => frame.at(x, 60)[1] > 128).indexOf(true);
    assert.ok(new Set(all.map(slider)).size > 1, `${extension} does not move`);
  }
});

test('a still page, an element and a phone', async (t) => {
  const site = await serve(t, routes);
  const record = async (path, ...options) => {
    const length = ['--video-duration', 1, '--video-framerate', 5];
    return frames((await capture([site.url(path), '-f', 'a.mp4', ...length, ...options])).path('a.mp4'));
  };
  const still = await record('/still', '-x', 320, '-y', 240);
  assert.equal(still.length, 5);
  assertColour(still[4], 100, 100, 'red', 8);

  const [element] = await record('/', '--video-selector', '#box', '--device-scale-factor', 2, '-x', 320, '-y', 240);
  assertSize(element, 120, 80);
  assertColour(element, 117, 77, 'red', 8);

  const [phone] = await record('/', '--device', 'iPhone15');
  assertSize(phone, 1178, 2556);
  assertColour(phone, 175, 115, 'red', 16);
  assertColour(phone, 186, 115, 'blue', 16);
});

test('a recording that fails or is cut short leaves no file', async (t) => {
  const site = await serve(t, routes);
  const small = [site.url(), '-x', 320, '-y', 240, '-t', 'mp4'];
  assert.equal((await attempt([...small, '--video-duration', 0.2, '-f', '/dev/full'])).code, 6);
  // A file that cannot be opened is the output's failure too, whatever the encoder.
  const unopened = await attempt([...small, '--video-duration', 0.2, '-f', 'missing/a.mp4']);
  assert.equal(unopened.code, 6, unopened.stderr);
  assert.match(unopened.stderr, /Encoding failed: Could not open output file: No such file or directory.*\n$/);

  const running = start([...small, '--video-duration', 600, '-f', 'a.mp4', '-l', 'info']);
  await running.logged(/Using \S+ codec/);
  running.child.kill('SIGTERM');
  assert.equal((await running.exited).code, 4);
  assert.deepEqual(fs.readdirSync(running.cwd), []);
});
