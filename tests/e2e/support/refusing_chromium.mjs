#!/usr/bin/env node
// Stands between quovix and Chromium, and answers every call of the method named by
// QUOVIX_REFUSED_METHOD with an error in Chromium's place. A call of the method named by
// QUOVIX_HELD_METHOD reaches Chromium QUOVIX_HELD_MS milliseconds late, as from a slow browser.
// Everything else passes unchanged.
// QUOVIX_RELAYED_CHROMIUM names the Chromium, which is otherwise looked up as quovix does.
import { spawn, spawnSync } from 'node:child_process';
import net from 'node:net';

const args = process.argv.slice(2);
const chromium = process.env.QUOVIX_RELAYED_CHROMIUM || spawnSync('sh', ['-c', 'command -v chromium-headless-shell || command -v chromium']).stdout.toString().trim();
if (args.includes('--version')) process.exit(spawnSync(chromium, args, { stdio: 'inherit' }).status ?? 1);

const refused = process.env.QUOVIX_REFUSED_METHOD;
const slowed = process.env.QUOVIX_HELD_METHOD;
const lateBy = Number(process.env.QUOVIX_HELD_MS ?? 0);
const ours = new net.Socket({ fd: 3, readable: true, writable: true });
const child = spawn(chromium, args, { stdio: ['inherit', 'inherit', 'inherit', 'pipe', 'pipe'] });
child.on('exit', (code, signal) => process.exit(code ?? (signal ? 1 : 0)));

/** Hands each whole message, ended by a NUL, to `onMessage`. */
function messages(stream, onMessage) {
  let held = Buffer.alloc(0);
  stream.on('data', (data) => {
    held = Buffer.concat([held, data]);
    for (let end; (end = held.indexOf(0)) >= 0; held = held.subarray(end + 1)) onMessage(held.subarray(0, end + 1));
  });
}

messages(ours, (message) => {
  const call = JSON.parse(message.subarray(0, -1));
  const pass = () => child.stdio[3].writableEnded || child.stdio[3].write(message);
  if (slowed && call.method === slowed) return setTimeout(pass, lateBy);
  if (call.method !== refused) return pass();
  const answer = { id: call.id, sessionId: call.sessionId, error: { code: -32000, message: `${refused} refused` } };
  ours.write(JSON.stringify(answer) + '\0');
});
child.stdio[4].on('data', (data) => ours.write(data));
ours.on('end', () => child.stdio[3].end());
