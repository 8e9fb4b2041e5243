import assert from 'node:assert/strict';
import { test } from 'node:test';
import { completion, serveModel } from './support/model.mjs';
import { assertPeakBelow, capture, measure } from './support/quovix.mjs';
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

// Chromium gives the tree of this page in a few seconds, well inside the time-out of each call even
// on a busy machine; what it costs is in proportion to its size.
const indexOf = (count) => {
  const items = Array.from({ length: count }, (_, i) => `<li><a href="/reference/modules/entry-${i}/index.html">entry ${i}</a>`);
  return html(`<title>Index</title><ul>\n${items.join('\n')}\n</ul>`);
};
const entries = 20_000;
const largePage = indexOf(entries);

/**
 * The peak memory of quovix, in kilobytes, and the file that it wrote. Runs of the same page
 * differ in their peaks by up to two megabytes, which each budget below leaves room for.
 */
async function measureOutput(url, ...options) {
  const result = await measure([url, '-f', 'out.txt', '--no-timeout', ...options]);
  assert.equal(result.code, 0, result.stderr);
  return { peak: result.peak, text: result.read('out.txt').toString() };
}

const treeOf = (site) => measureOutput(site.url(), '-t', 'axtree');
/** Of two runs, the one that held less: a fault costs its memory in every run, noise does not. */
const lower = (first, second) => (second.peak < first.peak ? second : first);

test('the tree of a large page costs tens of times its size, not hundreds', async (t) => {
  // Whole, Chromium's two replies for this page and what was built from them took over 200 times
  // its size; read as they arrive, 17 times; without the boxes of lines and the texts of text
  // nodes, 13 times (18 MB). Twenty times is far below the first and leaves 9 MB for the noise.
  const page = largePage;
  assert.ok(page.length > 1_200_000);
  const site = await serve(t, { '/': page, '/small': html('<title>Small</title>') });
  const costOf = (path) => measureOutput(site.url(path), '-t', 'axtree');
  const resting = await costOf('/small');
  const large = await costOf('/');
  assertPeakBelow(large.peak - resting.peak, (20 * page.length) / 1000);
  const links = large.text.match(/^ +@e\d+ \[link\] "entry \d+"/gm);
  assert.equal(links?.length, entries);
  const last = large.text.trimEnd().split('\n').at(-1);
  assert.match(last, /^ {4}@e\d+ \[link\] "entry 19999" href="\/reference\/modules\/entry-19999\/index.html"$/);
});

test("a model's prompt of a large page costs little more than the page's tree", async (t) => {
  // The prompt was made from the whole snapshot and three lists of nodes, which took about as
  // much again as the tree (over 15 times the page's size); gathered as the tree is walked, one or
  // two times its size. Eight times lies halfway, with 8 MB to spare on either side. A run on a
  // very busy machine has been seen to take 15 MB more than that once, so each side is the lower
  // of two runs, as for the navigator's step below.
  const site = await serve(t, { '/': largePage });
  const model = await serveModel(t, completion('Answer'), completion('Answer'));
  const answer = () => measureOutput(site.url(), '-t', 'llm_text', '--llm-format-model', model.connection('openai', 'model=m'));
  const tree = lower(await treeOf(site), await treeOf(site));
  const answered = lower(await answer(), await answer());
  assert.equal(answered.text, 'Answer');
  assertPeakBelow(answered.peak - tree.peak, (8 * largePage.length) / 1000);
  const prompt = model.sent().messages[0].content;
  assert.match(prompt, /Page Content \(40000 elements\):\n\n\[e1:ListMarker\] "•"\n\[e2:link\] "entry 0"\n/);
  assert.match(prompt, /\[e\d+:link\] "entry 19999"\n/);
});

test("a navigator's step on a large page costs little more than the page's tree", async (t) => {
  // The step keeps a list of the page's nodes and the snapshot's text beside the trees they are
  // made of, and then sends the text in its prompt. Kept as they came, and copied on the way to the
  // model, they took over four times the page's size on top of the tree (6 MB); now one at most
  // (2 MB). Three times, 4 MB, lies halfway. That is only twice the 2 MB by which runs differ, and a
  // larger page brings its tree near the time-out of a call on a busy machine; so each side is the
  // lower of two runs.
  const site = await serve(t, { '/': largePage });
  const model = await serveModel(t, completion('DONE'), completion('DONE'));
  const last = entries - 1;
  const stepOf = () => measureOutput(site.url(), '-t', 'txt', '--navigate', `Find entry ${last}`, '--navigator-type', model.connection('openai', 'model=m'));
  const tree = lower(await treeOf(site), await treeOf(site));
  const step = lower(await stepOf(), await stepOf());
  assert.match(step.text, new RegExp(`entry ${last}`));
  assertPeakBelow(step.peak - tree.peak, (3 * largePage.length) / 1000);
  const prompt = model.sent().messages.at(-1).content;
  assert.match(prompt, /\n@e1 \[ListMarker\] "•"\n@e2 \[link\] "entry 0" href="\/reference\/modules\/entry-0\/index.html"\n/);
  assert.match(prompt, new RegExp(`\\n@e\\d+ \\[link\\] "entry ${last}" href="/reference/modules/entry-${last}/index\\.html"\\n`));
});
