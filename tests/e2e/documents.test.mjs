import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { test } from 'node:test';

import MarkdownIt from 'markdown-it';

import { assertColour, picture } from './support/picture.mjs';
import { attempt, capture, makeDirectory, pageText } from './support/quovix.mjs';
import { html, reply, serve, typed } from './support/site.mjs';

const svg = (colour) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="50" height="50"><rect width="50" height="50" fill="${colour}"/></svg>`;
const built = html('<body style="background:red"><h1>Heading</h1><script>document.body.append("built" + 42)</script>');

test('PDF is letter-sized with backgrounds, and tagged only when asked', async (t) => {
  const site = await serve(t, { '/': built });
  const print = async (...options) => {
    const result = await capture([site.url(), '-f', 'a.pdf', ...options]);
    return { ...result, info: execFileSync('pdfinfo', [result.path('a.pdf')]).toString() };
  };
  const plain = await print();
  assert.match(plain.info, /Page size: +612 x 792 pts/);
  assert.match(plain.info, /Tagged: +no/);
  execFileSync('pdftoppm', ['-png', '-r', '20', '-singlefile', 'a.pdf', 'page'], { cwd: plain.cwd });
  assertColour(picture(plain.path('page.png')), 80, 100, 'red');

  const custom = await print('--pdf-generate-tagged-pdf', '--pdf-landscape', '--pdf-width', 4, '--pdf-height', 6);
  assert.match(custom.info, /Page size: +432 x 288 pts/);
  assert.match(custom.info, /Tagged: +yes/);
});

test('HTML and MHTML hold the live document', async (t) => {
  const site = await serve(t, { '/': built });
  const { stdout } = await capture([site.url('/?a=1&b=2'), '-t', 'html', '-f', '-']);
  assert.ok(stdout.startsWith(`<!DOCTYPE html><html><head><base href="${site.origin}/?a=1&amp;b=2">`), stdout);
  assert.match(stdout, /built42/);

  const mhtml = (await capture([site.url(), '-f', 'a.mhtml'])).read('a.mhtml', 'utf8');
  assert.match(mhtml, /Content-Type: multipart\/related/);
  assert.match(mhtml.replaceAll('=\r\n', ''), /built42/);
});

test('Markdown', async (t) => {
  const policy = "default-src 'self'; require-trusted-types-for 'script'";
  const site = await serve(t, {
    '/': reply(200, { 'content-type': 'text/html', 'content-security-policy': policy }, `<!doctype html>
      <title> Title </title><p class="x"><del>strike</del> <a href="/to">link</a></p>
      <table><tr><th>A<th>B<tr><td>1<td>2</table><script>hidden()</script>
      <p><img src="i.svg" alt="pic"><img src="gone.png">`),
    '/i.svg': typed('image/svg+xml', svg('red')),
  });
  const args = [site.url(), '-t', 'markdown', '-f', '-'];
  const convert = async (...options) => (await capture([...args, ...options])).stdout;

  assert.equal(
    await convert('--markdown-format', 'gfm', '--markdown-embed-content'),
    `# Title\n\n~~strike~~ [link](${site.origin}/to)\n\n| A | B |\n| --- | --- |\n| 1 | 2 |\n\n` +
      `![pic](data:image/svg+xml;base64,${btoa(svg('red'))})![](${site.origin}/gone.png)`,
  );
  assert.equal(await convert('--markdown-no-title', '--markdown-selector', '[class="x"]'), `strike [link](${site.origin}/to)`);

  // As for an image, a selector that matches nothing is the page's answer.
  const missing = await attempt([...args, '--markdown-selector', '.absent']);
  assert.equal(missing.code, 7);
  assert.match(missing.stderr, /^Load error: .*selector "\.absent" did not match any element on the page$/m);
  assert.doesNotMatch(missing.stderr, /Encoding failed|JavaScript error/);
});

/** A page marked up as a documentation generator writes one: highlighted code and tables of paragraphs. */
function generatedDocumentation() {
  const code = [
    '>>> import json',
    '# a comment, then indented lines',
    'def dump(value):',
    '    return json.dumps(value, indent=4)  # <b> & "quotes"',
    '```',
    'print(r"\\d+")',
  ].join('\n');
  const escape = (text) => text.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;');
  const highlighted = code.split('\n').map((line) => `<span class="c1">${escape(line)}</span>`).join('\n');
  const row = (tag, ...cells) => `<tr>${cells.map((cell) => `<${tag}>${cell}</${tag}>`).join('\n')}</tr>`;
  const table = (...rows) => `<table class="docutils"><thead>${rows[0]}</thead><tbody>${rows.slice(1).join('\n')}</tbody></table>`;
  const page = html(`<h1>Module</h1>
    <div class="highlight-python3 notranslate"><div class="highlight"><pre><span></span>${highlighted}
</pre></div></div>
    ${table(row('th', '<p>JSON</p>', '<p>Python</p>'), row('td', '<p>object</p>', '<p>dict</p>'),
      row('td', '<p>array</p><p>also a tuple</p>', '<ul><li><p>list</p></li><li><p>tuple</p></li></ul>'))}
    <p>Between the tables.</p>
    ${table(row('th', '<p>Name</p>'), row('td', '<p>one</p>'), row('td', '<p><code>x | y</code> or two</p>'))}
    <pre>plain
  preformatted<br>text</pre>`);
  return { page, code, tables: page.match(/<table/g).length, blocks: page.match(/<pre/g).length };
}

test('GitHub-flavoured Markdown keeps the code and the tables of generated documentation', async (t) => {
  const { page, code, tables, blocks } = generatedDocumentation();
  const site = await serve(t, { '/': page });
  const convert = async (format) =>
    (await capture([site.url(), '-t', 'markdown', '--markdown-format', format, '-f', '-'])).stdout;
  const read = (markdown) => new MarkdownIt().parse(markdown, {});

  const tokens = read(await convert('gfm'));
  const fences = tokens.filter((token) => token.type === 'fence');
  assert.equal(tokens.filter((token) => token.type === 'table_open').length, tables);
  assert.equal(fences.length, blocks);
  assert.equal(fences[0].content, `${code}\n`);
  assert.equal(fences[1].content, 'plain\n  preformatted\ntext\n');
  const cells = tokens.flatMap((token, i) => (/^t[hd]_open$/.test(token.type) ? [tokens[i + 1].content] : []));
  assert.deepEqual(cells, ['JSON', 'Python', 'object', 'dict', 'array also a tuple', '*   list *   tuple', 'Name', 'one', '`x | y` or two']);
  assert.ok(!tokens.some((token) => token.type === 'heading_open' && token.tag !== 'h1'));

  // Code is code in CommonMark too.
  const common = read(await convert('common')).filter((token) => token.type === 'fence');
  assert.deepEqual(common.map((token) => token.content), fences.map((token) => token.content));
});

test('Markdown keeps what a reader would lose: code after code, spanned columns, empty items', async (t) => {
  const site = await serve(t, {
    '/': html(`<table class="navheader"><tr><th colspan="3" align="center">Title</th></tr>
      <tr><td><a href="/p">Prev</a></td><td>Up</td><td><a href="/n">Next</a></td></tr>
      <tr><td colspan="2">wide</td><td>last</td></tr></table>
      <ul><li><a href="/i">index</a></li>
        <li>
          <div role="search"><form>
            <input name="q"> <input type="submit" value="Go"> <input type="hidden" name="area" value="all">
          </form></div>
          |
        </li>
        <li> <form><input type="hidden"></form> </li></ul>
      <pre class="screen"><code class="prompt">$ </code><strong class="userinput"><code>clusterdb test</code></strong>
<code class="prompt">$ </code><strong>done</strong></pre>
      <pre class="synopsis"><code class="function">format</code>(<em>formatstr</em> <code>text</code> [, ...])</pre>
      <pre><code class="language-sh">echo one</code></pre>
      <pre><code class="language-py">x = 1
</code>
</pre>
      <p><code>position(<em><code>substring</code></em> in <em><code>string</code></em>)</code>
        and <code>a \`tick\`</code></p>
      <p>call <code>foo </code>bar and<code> baz</code></p>
      <table><tr><th>Example</th><th>Result</th></tr>
        <tr><td><pre>SELECT 1;
  SELECT 2;</pre></td><td>two</td></tr></table>`),
  });
  const convert = async (format) =>
    (await capture([site.url(), '-t', 'markdown', '--markdown-format', format, '--markdown-no-title', '-f', '-'])).stdout;
  const read = (markdown) => new MarkdownIt().parse(markdown, {});

  for (const format of ['common', 'gfm']) {
    const tokens = read(await convert(format));
    const fences = tokens.filter((token) => token.type === 'fence');
    assert.deepEqual(
      fences.map((token) => [token.info, token.content]),
      [
        ['', '$ clusterdb test\n$ done\n'],
        ['', 'format(formatstr text [, ...])\n'],
        ['sh', 'echo one\n'],
        ['py', 'x = 1\n'],
        // Without tables, the cell's block is a block of its own.
        ...(format === 'common' ? [['', 'SELECT 1;\n  SELECT 2;\n']] : []),
      ],
      format,
    );
    assert.ok(!tokens.some((token) => token.type === 'code_block'), format);
    const spans = tokens.flatMap((token) => token.children ?? []).filter((token) => token.type === 'code_inline');
    assert.deepEqual(spans.map((token) => token.content).slice(0, 2), ['position(substring in string)', 'a `tick`'], format);
    // The spaces at a span's edge go outside it, once.
    assert.ok(tokens.some((token) => token.content === 'call `foo` bar and `baz`'), format);
  }

  const tokens = read(await convert('gfm'));
  const rows = [];
  for (const token of tokens) {
    if (token.type === 'tr_open') rows.push([]);
    if (token.type === 'inline' && rows.length && tokens[tokens.indexOf(token) - 1].type.match(/^t[hd]_open$/))
      rows.at(-1).push(token.content);
  }
  assert.deepEqual(rows.map((row) => row.map((cell) => cell.replace(/\]\(.*\)/, ']'))), [
    ['Title', '', ''],
    ['[Prev]', 'Up', '[Next]'],
    ['wide', '', 'last'],
    ['Example', 'Result'],
    ['`SELECT 1;`<br>`  SELECT 2;`', 'two'],
  ]);
  // A reader that takes HTML, as GitHub's does, shows the block's lines as lines.
  assert.equal(
    new MarkdownIt({ html: true }).renderInline(rows.at(-1)[0]),
    '<code>SELECT 1;</code><br><code>  SELECT 2;</code>',
  );
});

test('standard input, data: URIs and local files are pages', async () => {
  assert.equal(await pageText(['-'], { input: '<p>from stdin é</p>' }), 'from stdin é');
  assert.equal(await pageText(['data:text/html,<p style="width:100%">from data</p>']), 'from data');
  assert.equal(await pageText(['a#1.txt'], { cwd: makeDirectory({ 'a#1.txt': 'from a file' }) }), 'from a file');
});

test('a local page reaches its own directory and nothing above it', async () => {
  const cwd = makeDirectory({ 'secret.svg': svg('red'), 'site/near.svg': svg('lime') });
  const sources = ['near.svg', '../secret.svg', `file://127.0.0.1${cwd}/secret.svg`];
  const images = sources.map((src) => `<img src="${src}" width="50" height="50" style="display:block">`);
  fs.writeFileSync(`${cwd}/site/page.html`, `<body style="margin:0">${images.join('')}`);

  const image = picture((await capture(['site/page.html', '-f', 'a.png'], { cwd })).path('a.png'));
  ['lime', 'white', 'white'].forEach((colour, i) => assertColour(image, 35, i * 50 + 35, colour));
});

test('an output that cannot be written is an error', async (t) => {
  const site = await serve(t, { '/': built });
  for (const type of ['png', 'pdf', 'html', 'txt']) {
    const result = await attempt([site.url(), '-t', type, '-f', '/dev/full']);
    assert.deepEqual([result.code, result.stdout], [6, ''], result.stderr);
  }
  const full = fs.openSync('/dev/full', 'w');
  t.after(() => fs.closeSync(full));
  const streamed = await attempt([site.url(), '-t', 'txt', '-f', '-'], { stdio: { 1: full } });
  assert.equal(streamed.code, 12, streamed.stderr);
});
