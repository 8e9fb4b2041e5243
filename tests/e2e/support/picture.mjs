// Reads images and videos back with FFmpeg's own tools.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';

export const colours = {
  red: [255, 0, 0],
  lime: [0, 255, 0],
  blue: [0, 0, 255],
  yellow: [255, 255, 0],
  white: [255, 255, 255],
  black: [0, 0, 0],
};

const tool = (name, args, input) =>
  execFileSync(name, ['-v', 'error', ...args], { input, maxBuffer: 2 ** 31 });

/** The format and the streams of a file, with their frames counted. */
export function probe(file) {
  const entries = ['-show_format', '-show_streams', '-count_frames', '-of', 'json'];
  const { format, streams } = JSON.parse(tool('ffprobe', [...entries, file]));
  // An animated AVIF also holds its first frame as a stream of its own.
  const stream = streams.reduce((a, b) => (+b.nb_read_frames > +a.nb_read_frames ? b : a));
  return { format, stream };
}

/** Every frame of a file, as `{width, height, data, at(x, y)}` in RGB. */
export function frames(file) {
  const { width, height, index } = probe(file).stream;
  const output = ['-map', `0:${index}`, '-vsync', 'passthrough', '-f', 'rawvideo', '-pix_fmt', 'rgb24'];
  const all = tool('ffmpeg', ['-i', file, ...output, '-']);
  const size = width * height * 3;
  return Array.from({ length: all.length / size }, (_, number) => {
    const data = all.subarray(number * size, (number + 1) * size);
    const at = (x, y) => [...data.subarray((y * width + x) * 3, (y * width + x + 1) * 3)];
    return { width, height, data, at };
  });
}

export const picture = (file) => frames(file)[0];

export const isNear = (pixel, colour, tolerance = 0) =>
  pixel.every((value, channel) => Math.abs(value - colours[colour][channel]) <= tolerance);

export function assertColour(image, x, y, colour, tolerance = 0) {
  const pixel = image.at(x, y);
  assert.ok(isNear(pixel, colour, tolerance), `(${x}, ${y}) is ${pixel}, not ${colour}`);
}

export function assertSize(image, width, height) {
  assert.deepEqual([image.width, image.height], [width, height]);
}
