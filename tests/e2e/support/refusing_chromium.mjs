#!/usr/bin/env node
// Stands between quovix and Chromium, and answers every call of the method named by
// QUOVIX_REFUSED_METHOD with an error in Chromium's place; everything else passes unchanged.
// QUOVIX_RELAYED_CHROMIUM names the Chromium, which is otherwise looked up as quovix does.
import { spawn, spawnSync } from 'node:child_process';
import net from 'node:net';

const args = process.argv.slice(2);
const chromium = process.env.QUOVIX_RELAYED_CHROMIUM || spawnSync('sh', ['-c', 'command -v chromium-headless-shell || command -v chromium']).stdout.toString().trim();
if (args.includes('--version')) process.exit(spawnSync(chromium, args, { stdio: 'inherit' }).status ?? 1);

const refused = process.env.QUOVIX_REFUSED_METHOD;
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
  if (call.method !== refused) return child.stdio[3].write(message);
  const answer = { id: call.id, sessionId: call.sessionId, error: { code: -32000, message: `${refused} refused` } };
  ours.write(JSON.stringify(answer) + '\0');
});
child.stdio[4].on('data', (data) => ours.write(data));
ours.on('end', () => child.stdio[3].end());
