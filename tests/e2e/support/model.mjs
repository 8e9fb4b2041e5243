// Stand-ins for a language model: a service on loopback, and an agent on an inherited descriptor.
import { createInterface } from 'node:readline';
import { start } from './quovix.mjs';
import { reply, serve } from './site.mjs';

export const json = (body, status = 200) =>
  reply(status, { 'content-type': 'application/json' }, JSON.stringify(body));

/**
 * A service that gives `answers` in turn, whatever is asked. An answer is a route or a JSON body.
 * `connection(protocol, options)` leads to it with the key "sk-secret".
 */
export async function serveModel(t, ...answers) {
  const service = await serve(t, {
    '*': (request, response) => {
      const answer = answers.shift();
      (typeof answer === 'function' ? answer : json(answer))(request, response);
    },
  });
  const connection = (protocol, options = '', key = 'sk-secret@') =>
    `${protocol}://${key}127.0.0.1:${service.port}?insecure=true&${options}`;
  const sent = (index = 0) => JSON.parse(service.requests[index].body);
  return { ...service, connection, sent };
}

/** The reply of an OpenAI-compatible service. */
export const completion = (content, tokens = 5) => ({
  choices: [{ message: { content } }],
  usage: { prompt_tokens: 12, completion_tokens: tokens, total_tokens: 12 + tokens },
});

/**
 * Runs quovix with an agent on descriptor 3 that answers each frame with the next of `script`: a
 * text, or a function of the frame. In a text, `<Name>` stands for the reference of the control
 * of that name. The result also has the `frames`.
 */
export async function withAgent(args, script, options) {
  const run = start([...args, '--process-timeout', 120], {
    ...options,
    stdio: ['pipe', 'pipe', 'pipe', 'pipe'],
  });
  const link = run.child.stdio[3].on('error', () => {});
  const frames = [];
  let frame = '';
  for await (const line of createInterface(link)) {
    frame += `${line}\n`;
    if (line !== '<<END>>') continue;
    const next = script[frames.length] ?? 'IMPOSSIBLE\nThe script has ended';
    const text = typeof next === 'function' ? next(frame) : next;
    link.write(`${text.replace(/<(.+?)>/, (_, name) => referenceOf(frame, name))}\n<<END>>\n`);
    frames.push(frame);
    frame = '';
  }
  return { ...(await run.exited), frames };
}

/** The reference, such as "@e3", of the control called `name` in what a model is shown. */
export function referenceOf(frame, name) {
  const line = new RegExp(`(@e\\d+) (\\[(?!StaticText|LabelText)\\w+\\] )?"${name}"`);
  return frame.match(line)?.[1] ?? `nothing is called ${name}`;
}

/** The file of the screenshot that a frame shows. */
export const screenshotOf = (frame) => frame.match(/^<img src="file:\/\/(.*)">$/m)[1];
