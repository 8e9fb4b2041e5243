import assert from 'node:assert/strict';
import { test } from 'node:test';
import { assertPeakBelow, capture, highWaterMark, start } from './support/quovix.mjs';
import { html, serve } from './support/site.mjs';

const tree = async (url, type, ...options) =>
  (await capture([url, '-t', type, '-f', '-', ...options])).stdout;

test('the text tree shows forms, frames and what can be clicked', async (t) => {
  const site = await serve(t, {
    '/': html(`<title>T</title><h1>Hi</h1><a href="/x">Home</a>
      <form><input aria-label="Query" type="text" value="cats" required>
        <input aria-label="Keep" type="checkbox" checked></form>
      <div onclick="void 0" tabindex="0">More</div><div contenteditable role="note"></div>
      <iframe src="/inner" title="Inner"></iframe>`),
    '/inner': html('<button>Inside</button>'),
  });
  assert.equal(
    await tree(site.url(), 'axtree'),
    `Page: T
URL: ${site.url()}

@e1 [heading] "Hi" [level=1]
@e2 [link] "Home" href="/x"
@e3 [form]
  @e4 [textbox] "Query" type="text" [required]: cats
    @e5 [StaticText] "cats"
  @e6 [checkbox] "Keep" type="checkbox" [checked=true]
@e7 [generic] clickable [clickable, tabindex]
  @e8 [StaticText] "More"
@e9 [note] clickable [clickable, contenteditable]
@e10 [Iframe] "Inner" title="Inner"
  @e11 [button] "Inside"
`,
  );
});

test('bounds are CSS pixels at any scale, in the output and in the sidecar', async (t) => {
  const box = 'position:absolute;left:30px;top:50px;width:80px;height:20px';
  const site = await serve(t, { '/': html(`<button style="${box}">Go</button>`) });
  const output = JSON.parse(await tree(site.url(), 'axtree_json'));
  const scaled = await capture([site.url(), '--device-scale-factor', 2, '--axtree', 'tree.json']);
  for (const { roots } of [output, JSON.parse(scaled.read('tree.json'))]) {
    assert.deepEqual(roots[0].bounds, { x: 30, y: 50, width: 80, height: 20 });
  }
});

test('a very deep page is written whole', async (t) => {
  const nest = `let parent = document.body;
    for (let i = 0; i < 1500; i++) {
      parent = parent.appendChild(document.createElement('div'));
      parent.role = 'group';
    }
    parent.innerHTML = '<button>Bottom</button>';`;
  const site = await serve(t, { '/': html(`<body><script>${nest}</script>`) });
  let [node] = JSON.parse(await tree(site.url(), 'axtree_json')).roots;
  let depth = 0;
  for (; node.children; depth++) [node] = node.children;
  assert.deepEqual([depth, node.name], [1500, 'Bottom']);
});

test('the tree of a large page costs tens of times its size, not hundreds', async (t) => {
  // Whole, Chromium's two replies for this page and what was built from them took over 200 times
  // its size; read as they arrive, a few tens. The ratio is the same at any size, so the page is
  // kept to a size whose tree Chromium gives in a few seconds, well inside the time-out of each
  // call even on a busy machine.
  const entries = Array.from({ length: 20_000 }, (_, i) => `<li><a href="/reference/modules/entry-${i}/index.html">entry ${i}</a>`);
  const page = html(`<title>Index</title><ul>\n${entries.join('\n')}\n</ul>`);
  assert.ok(page.length > 1_200_000);
  const site = await serve(t, { '/': page, '/small': html('<title>Small</title>') });
  const measure = async (path) => {
    const running = start([site.url(path), '-t', 'axtree', '-f', 'tree.txt', '--no-timeout']);
    const peak = highWaterMark(running);
    const result = await running.exited;
    assert.equal(result.code, 0, result.stderr);
    return { peak: await peak, text: result.read('tree.txt').toString() };
  };
  const resting = await measure('/small');
  const large = await measure('/');
  assertPeakBelow(large.peak - resting.peak, (80 * page.length) / 1000);
  const links = large.text.match(/^ +@e\d+ \[link\] "entry \d+"/gm);
  assert.equal(links?.length, entries.length);
  const last = large.text.trimEnd().split('\n').at(-1);
  assert.match(last, /^ {4}@e\d+ \[link\] "entry 19999" href="\/reference\/modules\/entry-19999\/index.html"$/);
});
