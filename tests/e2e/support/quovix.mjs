// Runs the built program, each time in a directory and with a TMPDIR of its own.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const program = path.resolve(process.env.QUOVIX ?? 'build/release/quovix');

// The default of ten seconds is too little on a busy machine.
const patience = ['--process-timeout', process.env.QUOVIX_TEST_TIMEOUT ?? '120'];

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'qx-'));
const children = new Set();
process.on('exit', () => {
  for (const child of children) child.kill('SIGKILL');
  fs.rmSync(scratch, { recursive: true, force: true, maxRetries: 5 });
});

/** A new directory that goes when the tests end, holding `files` (relative path to content). */
export function makeDirectory(files = {}) {
  const directory = fs.mkdtempSync(path.join(scratch, 'd'));
  for (const [name, content] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(directory, name)), { recursive: true });
    fs.writeFileSync(path.join(directory, name), content);
  }
  return directory;
}

/** A new directory on a file system of `size` (as in "3m") that goes when test `t` ends, or null
 *  when mounting one is not allowed. */
export function makeSmallDisk(t, size) {
  const disk = makeDirectory();
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${size}`, 'tmpfs', disk], { stdio: 'ignore' });
  } catch {
    return null;
  }
  // Lazily, as a Chromium process that is still being torn down may hold it for a moment.
  t.after(() => execFileSync('umount', ['--lazy', disk]));
  return disk;
}

/** The ids of the live processes whose command line holds `text`. */
export function processesMentioning(text) {
  const mentions = (pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1').includes(text);
    } catch {
      return false;
    }
  };
  return fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name) && mentions(name)).map(Number);
}

/** Undefined for a process that has ended. */
export function processGroupOf(pid) {
  try {
    return Number(fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ').at(-1).split(' ')[2]);
  } catch {
    return undefined;
  }
}

/**
 * Starts quovix, through the command `through` when one is given. `exited` gives
 * `{code, signal, stdout, stderr, bytes, cwd, path(), read()}`, once it is checked that the run
 * left no process and no temporary file. `logged(pattern)` waits for standard error to match.
 * Standard input is `input`, or stays open when that is null.
 */
export function start(args, { cwd = makeDirectory(), env = {}, input = '', stdio = [], through = [], ...rest } = {}) {
  const temp = makeDirectory();
  const [file, ...words] = [...through, program, ...args.map(String)];
  const child = spawn(file, words, {
    cwd,
    env: { ...process.env, TMPDIR: temp, NO_COLOR: '1', ...env },
    stdio: Object.assign(['pipe', 'pipe', 'pipe'], stdio),
    // A run that hangs fails its test, and does not hang the suite.
    timeout: 600_000,
    killSignal: 'SIGKILL',
    ...rest,
  });
  children.add(child);
  child.stdin?.on('error', () => {});
  if (input !== null) child.stdin?.end(input);

  const chunks = [];
  let stderr = '';
  child.stdout?.on('data', (chunk) => chunks.push(chunk));
  child.stderr.setEncoding('utf8').on('data', (text) => (stderr += text));

  const closed = new Promise((resolve) => child.on('close', (...status) => resolve(status)));
  const exited = closed.then(([code, signal]) => {
    children.delete(child);
    if (signal !== 'SIGKILL') {
      assert.deepEqual(fs.readdirSync(temp), [], `temporary files are left\n${stderr}`);
      assert.deepEqual(processesMentioning(temp), [], 'processes are left');
    }
    const bytes = Buffer.concat(chunks);
    const inCwd = (name) => path.resolve(cwd, name);
    const read = (name, encoding) => fs.readFileSync(inCwd(name), encoding);
    return { code, signal, stdout: bytes.toString(), stderr, bytes, cwd, path: inCwd, read };
  });

  const logged = (pattern) =>
    new Promise((resolve, reject) => {
      const check = () => {
        const match = stderr.match(pattern);
        if (!match) return;
        child.stderr.off('data', check);
        resolve(match);
      };
      child.stderr.on('data', check);
      closed.then(() => reject(new Error(`quovix ended without logging ${pattern}\n${stderr}`)));
      check();
    });

  return { child, cwd, temp, exited, logged, stderr: () => stderr };
}

/** The program is built with sanitizers, which `scripts/test` says. */
export const sanitized = Boolean(process.env.QUOVIX_SANITIZED);

/**
 * Asserts that a peak from `measure` stays below `kilobytes`. A sanitized build keeps freed memory
 * aside and pads the rest, so there the figure says nothing and is not checked.
 */
export function assertPeakBelow(peak, kilobytes) {
  if (!sanitized) assert.ok(peak < kilobytes, `${peak} kB`);
}

const peakMemory = fileURLToPath(new URL('peak_memory.py', import.meta.url));

/**
 * Runs quovix to its end, as `run` does; the result also has `peak`, the most memory in kilobytes
 * that it held, as read when it exited. A sanitized build checks for leaks by following itself,
 * which a process that is followed already cannot do, so it runs alone and has no peak.
 */
export async function measure(args, options) {
  if (sanitized) return { ...(await run(args, options)), peak: NaN };
  const figure = path.join(makeDirectory(), 'peak');
  const result = await run(args, { ...options, through: ['python3', peakMemory, figure] });
  return { ...result, peak: Number(fs.readFileSync(figure, 'utf8')) };
}

/** Runs quovix to its end, with exactly these arguments. */
export const run = (args, options) => start(args, options).exited;

/** Runs a capture to its end, with a time-out that only a hang reaches. */
export const attempt = (args, options) => run([...args, ...patience], options);

/** The same, and it must succeed. */
export async function capture(args, options) {
  const result = await attempt(args, options);
  assert.equal(result.code, 0, result.stderr);
  return result;
}

/** The text of a page, without the final line feed. */
export async function pageText(args, options) {
  return (await capture([...args, '-t', 'txt', '-f', '-'], options)).stdout.trimEnd();
}
