// The least that a client of Chromium can do for a screenshot: the yardstick of the server.
import { spawn } from 'node:child_process';
import { EventEmitter, once } from 'node:events';

import { makeDirectory } from '../tests/e2e/support/quovix.mjs';

export const chromium = process.env.QUOVIX_CHROMIUM || 'chromium-headless-shell';

export const chromiumFlags = () => [
  `--user-data-dir=${makeDirectory()}`,
  '--hide-scrollbars',
  '--disable-background-networking',
  ...(process.getuid() === 0 ? ['--no-sandbox'] : []),
];

export function startBareBrowser() {
  const child = spawn(chromium, [...chromiumFlags(), '--remote-debugging-pipe'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'],
  });
  const messages = new EventEmitter().setMaxListeners(0);
  let pending = '';
  child.stdio[4].setEncoding('utf8').on('data', (text) => {
    const pieces = text.split('\0');
    pieces[0] = pending + pieces[0];
    pending = pieces.pop();
    for (const message of pieces.map((piece) => JSON.parse(piece))) {
      messages.emit(message.id ?? `${message.sessionId} ${message.method}`, message);
    }
  });

  let lastId = 0;
  const call = async (method, params, sessionId) => {
    const id = ++lastId;
    child.stdio[3].write(`${JSON.stringify({ id, method, params, sessionId })}\0`);
    const [{ result, error }] = await once(messages, id);
    if (error) throw new Error(`${method}: ${error.message}`);
    return result;
  };

  const screenshot = async (url) => {
    const { browserContextId } = await call('Target.createBrowserContext');
    const { targetId } = await call('Target.createTarget', { url: 'about:blank', browserContextId });
    const { sessionId } = await call('Target.attachToTarget', { targetId, flatten: true });
    const metrics = { width: 1920, height: 1080, deviceScaleFactor: 1, mobile: false };
    await call('Emulation.setDeviceMetricsOverride', metrics, sessionId);
    await call('Page.enable', {}, sessionId);
    await Promise.all([once(messages, `${sessionId} Page.loadEventFired`), call('Page.navigate', { url }, sessionId)]);
    const { data } = await call('Page.captureScreenshot', {}, sessionId);
    call('Target.disposeBrowserContext', { browserContextId });
    return Buffer.from(data, 'base64');
  };

  const stop = () => Promise.all([call('Browser.close'), once(child, 'exit')]);
  return { screenshot, stop };
}
