import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { completion, screenshotOf, serveModel, withAgent } from './support/model.mjs';
import { frames as videoFrames, isNear, picture } from './support/picture.mjs';
import { attempt, makeDirectory, pageText, start } from './support/quovix.mjs';
import { hang, html, redirect, reply, serve } from './support/site.mjs';

const credentials = ['User=alice@example.test', 'password=hunter2-secret'].flatMap((pair) => [
  '--navigator-credential',
  pair,
]);
const secrets = /alice|hunter2/;

/** Lets the scripted agent navigate, and captures the text of the page that it ends on. */
const navigate = (url, script, options = [], runOptions = {}) =>
  withAgent(
    [url, '--navigate', 'Do it', '--navigator-type', 'stdio://3', '-x', 640, '-y', 480]
      .concat(options.includes('-t') ? [] : ['-t', 'txt'], ['-f', '-'], options),
    script,
    runOptions,
  );

const posts = (site) => site.requests.filter(({ method }) => method === 'POST').map(({ body }) => `${body}`);

describe('the navigator', { concurrency: 3 }, () => {
  test('logs in field by field, and no credential is shown or logged', async (t) => {
    const site = await serve(t, {
      '/': html(`<form method="post" action="/login"><table><tr><th>Field<th>Value
        <tr><td>Login<td><input name="u" aria-label="Login" oninput="value = value.trim()">
        <tr><td>Code<td><input name="p" aria-label="Code"></table>
        <a href="/help">Help</a><button>Sign in</button></form>`),
      '/login': redirect('/home'),
      '/home': html('Welcome'),
    });
    const script = ['FILL', '<Login>: credential:user', 'FILL', '<Code>: credential:PASSWORD', 'CLICK <Sign in>'];
    const options = [...credentials, '--navigator-goal', 'url:*/home', '--debug-llm', 'llm.log', '-l', 'trace'];
    const result = await navigate(site.url(), script, options);
    assert.equal(result.stdout, 'Welcome\n', result.stderr);
    assert.deepEqual(posts(site), ['u=alice%40example.test&p=hunter2-secret']);
    assert.match(result.frames[3], /"Login" value="credential:user"/);
    for (const text of [...result.frames, result.read('llm.log', 'utf8'), result.stderr]) {
      assert.doesNotMatch(text, secrets);
    }
  });

  test("a credential shows neither in another field's name nor in the last editable region", async (t) => {
    const site = await serve(t, {
      '/': html(`<button>Go</button><div contenteditable role="textbox" aria-label="Note">Mine</div>
        <form><label>Pin <input> or <input title="Code"></label></form>`),
    });
    const script = ['FILL', '<Code>: credential:phrase', 'CLICK <Note>', 'FILL', '@e1: credential:phrase', 'DONE'];
    const { stdout, stderr, frames } = await navigate(site.url(), script, ['--navigator-credential', 'phrase=hunter2  too']);
    assert.match(stdout, /Mine/, stderr);
    assert.match(frames.at(-1), /fields\(.*Pin or credential:phrase/);
    assert.doesNotMatch(frames.join(), secrets);
  });

  test('fills a whole form, passes over a decoy button and waits for a slow answer', async (t) => {
    const site = await serve(t, {
      '/': html(`<form method="post" action="/login"><label>User<input name="u"></label>
        <label>Secret: <input name="p" type="password"></label><input>
        <button type="button" onclick="fetch('/decoy')">Show password</button>
        <div><button>Sign in</button></div></form>`),
      '/login': (...exchange) => setTimeout(redirect('/home'), 2000, ...exchange),
      '/home': html('Welcome'),
    });
    const options = [...credentials, '--navigator-goal', 'url:*/home'];
    const result = await navigate(site.url(), ['FILL_FORM', 'Secret: credential:password'], options);
    assert.equal(result.stdout, 'Welcome\n', result.stderr);
    assert.deepEqual(posts(site), ['u=alice%40example.test&p=hunter2-secret']);
    assert.deepEqual(site.requestsTo('/decoy'), []);
    assert.doesNotMatch(result.frames.join(), secrets);
    assert.match(result.frames[0], /\[FORM0:form\] \(\/login\), fields\(Secret:, User\)\n/);
  });

  test('selects, checks and attaches', async (t) => {
    const site = await serve(t, {
      '/': html(`<form method="post" action="/sent" enctype="multipart/form-data">
        <select name="city" aria-label="City"><option>Paris
          <optgroup label="Far"><option>Paris, France</select>
        <select name="tone" aria-label="Tones" multiple><option>Red<option>Green<option>Blue</select>
        <input name="keep" type="checkbox" aria-label="Keep">
        <input name="spam" type="checkbox" aria-label="Spam" checked>
        <input name="cv" type="file" aria-label="CV"><input name="q" aria-label="Query"></form>`),
      '/sent': html('<p id="thanks">Thanks'),
    });
    const script = [
      ...['SELECT', '<City>: Paris, France', 'MULTI_SELECT', '<Tones>: Blue, Red', 'UNCHECK', 'CHECK <Keep>'],
      ...['ATTACH_FILE', '<CV>: file:cv', 'FILL_AND_CONFIRM', '<Query>: a: b'],
    ];
    const options = ['--navigator-file', 'CV=cv.txt', '--navigator-goal', 'css:#thanks'];
    const result = await navigate(site.url(), script, options, { cwd: makeDirectory({ 'cv.txt': 'my life' }) });
    assert.equal(result.stdout, 'Thanks\n', result.stderr);
    const fields = [...posts(site)[0].matchAll(/; name="(\w+)".*?\r\n\r\n(.*?)\r\n/gs)].map(([, k, v]) => `${k}=${v}`);
    assert.deepEqual(fields, ['city=Paris, France', 'tone=Red', 'tone=Blue', 'keep=on', 'cv=my life', 'q=a: b']);
  });

  test('reads, waits, is asked again, and clicks the right pixel at scale 2', async (t) => {
    const site = await serve(t, {
      '/': html(`<a href="/a">A</a><a href="/b">B</a><h1>Title</h1>
        <script>onclick = (e) => (document.body.textContent = [e.clientX, e.clientY])</script>`),
    });
    const script = ['Hmm', 'Huh', 'READ', 'WAIT 1\nLoading', 'CLICK 301, 207', 'DONE - no need to click again'];
    const { stdout, stderr, frames } = await navigate(site.url(), script, ['--device-scale-factor', 2]);
    assert.equal(stdout, '301,207\n', stderr);
    assert.match(frames[1], /could not be understood\nYou replied:\nHmm\n\nProblem: parse error: /);
    // Each ask again is the first question and the last reply alone.
    const [first, second, third] = frames.map((frame) => frame.replace(/screenshot-\d+/, 'screenshot'));
    const question = first.indexOf('Here is a screenshot');
    assert.ok(question >= 0);
    assert.ok(second.startsWith(first.slice(question, -'<<END>>\n'.length)));
    assert.equal(third, second.replace('You replied:\nHmm\n', 'You replied:\nHuh\n'));
    assert.match(frames[3], /## Page Text \(Markdown\)\n[^]*Title/);
    assert.match(frames[4], /1\. Wait\(1s\)\n {3}Reason: \[after READ\] Loading/);
  });

  test('takes a point of the screenshot as a hint up to its far edge at scale 2, and asks beyond it', async (t) => {
    const site = await serve(t, {
      '/': html(`<button>One</button><button>Two</button><p id="log"></p>
        <script>onclick = (e) => log.append(\` \${e.clientX},\${e.clientY}\`)</script>`),
    });
    let size;
    const look = (frame) => {
      const image = picture(screenshotOf(frame));
      size = [image.width, image.height];
      return 'CLICK 641, 10';
    };
    const script = [look, 'CLICK 10, 10', 'CLICK 639, 479', 'DONE'];
    const { stdout, stderr, frames } = await navigate(site.url(), script, ['--device-scale-factor', 2]);
    assert.deepEqual(size, [640, 480], 'the screenshot is measured in CSS pixels');
    assert.match(stdout, /^10,10 639,479$/m, stderr);
    assert.match(frames[1], /Element Selection/);
    assert.match(frames[3], /Action Selection/, 'the hint inside the viewport needs no second question');
  });

  test('labels and clicks fit a page that a phone shrinks, and the frames within it', async (t) => {
    // The layout is twice as wide as the screen.
    const site = await serve(t, {
      '/': html(`<meta name="viewport" content="width=824">
        <iframe src="/inner" style="position:absolute;left:200px;top:400px;width:400px;height:200px;border:0"></iframe>
        <svg role="button" aria-label="Icon" width="40" height="40" onclick="document.body.append('Icon ')"></svg>
        <script>onmousedown = (e) => document.body.append([e.clientX, e.clientY].map((at) => Math.round(at / 10)))</script>`),
      '/inner': html(`<body style="height:900px"><script>scrollTo(0, 100)</script>
        <button style="position:absolute;left:100px;top:200px;width:200px;height:300px">Inner</button>`),
    });
    let image;
    const look = (frame) => {
      image = picture(screenshotOf(frame));
      return 'CLICK <Icon>';
    };
    const { stdout, stderr } = await withAgent(
      [site.url(), '--navigate', 'Tap', '--navigator-type', 'stdio://3', '--device', 'Pixel10', '-t', 'txt', '-f', '-'],
      [look, 'CLICK 300, 100', 'DONE'],
    );
    assert.match(stdout, /Icon 60,20/, stderr);
    for (const corner of [[150, 250], [249, 299]]) assert.deepEqual(image.at(...corner), [211, 47, 47]);
  });

  test('the stub follows links', async (t) => {
    const chain = (request, response) => {
      const number = Number(request.url.slice(1));
      response.setHeader('content-type', 'text/html').end(`Page ${number} <a href="/${number + 1}">on</a>`);
    };
    const site = await serve(t, { '*': chain });
    const stub = ['--navigate', 'Go', '--navigator-type', 'stub://?max_links_to_follow=2'];
    assert.equal(await pageText([site.url('/1'), ...stub]), 'Page 3 on');
  });

  test('sidecars hold the last page, or on request the whole way there', async (t) => {
    const site = await serve(t, { '/': html('<a href="/next">On</a>'), '/next': html('End') });
    for (const [options, paths] of [[[], ['/next']], [['--har-captures-navigation'], ['/', '/next']]]) {
      const result = await navigate(site.url(), ['CLICK', 'DONE'], ['--har', 'way.har', ...options]);
      const { entries } = JSON.parse(result.read('way.har')).log;
      assert.deepEqual(entries.map(({ request }) => request.url), paths.map(site.url));
    }
  });

  test('fetches the download that a click starts', async (t) => {
    const site = await serve(t, {
      '/': html('<a href="/report">Report</a>'),
      '/report': reply(200, { 'content-disposition': 'attachment; filename=r.csv' }, 'a,b'),
    });
    const { stdout, stderr } = await navigate(site.url(), ['CLICK', 'DONE'], ['-t', 'download']);
    assert.equal(stdout, 'a,b', stderr);
  });

  test('one model serves both roles, and its formatter is told what happened but no credential', async (t) => {
    const site = await serve(t, { '/': html('<input aria-label="Code">') });
    const replies = ['FILL', '@e1: credential:password\nIt asks', 'DONE', 'Answer'];
    const model = await serveModel(t, ...replies.map((text) => completion(text)));
    const { stdout, stderr } = await attempt([
      ...[site.url(), '-t', 'llm_text', '-f', '-', '--llm-format-prompt', 'Find the price', ...credentials],
      ...['--navigate', 'Enter', '--navigator-type', model.connection('mistral')],
    ]);
    assert.equal(stdout, 'Answer', stderr);
    assert.match(model.sent().messages[0].content, /processed to extract: Find the price/);
    assert.match(model.sent(3).messages[0].content, /1\. Fill\(@e1, credential:password\) — Why FILL: .*\nOutcome: goal achieved/);
    assert.doesNotMatch(posts(model).join(), secrets);
  });

  const failures = {
    'running out of steps': [['RESTART', 'RESTART'], /Max steps exceeded/],
    'giving up': [['IMPOSSIBLE\nIt was not successfully completed'], /It was not successfully completed/],
    'a missing element': [['CLICK', '@e99'], /Element with ID '@e99' not found/],
    'an unknown credential': [['FILL', '<Open>: credential:pin'], /Unknown credential 'pin'/],
    'a field that takes no focus': [['CLICK <Open>', 'FILL', '<Shut>: credential:password'], /did not take the focus/],
  };
  for (const [name, [script, message]] of Object.entries(failures)) {
    test(`fails on ${name}`, async (t) => {
      const site = await serve(t, {
        '/': html(`<input aria-label="Open" oninput="fetch('/typed')"><input aria-label="Shut" disabled>`),
      });
      const { code, stdout, stderr } = await navigate(site.url(), script, [...credentials, '--navigator-max-steps', 2]);
      assert.deepEqual([code, stdout], [9, '']);
      assert.match(stderr.trimEnd().split('\n').at(-1), message);
      assert.deepEqual(site.requestsTo('/typed'), []);
    });
  }

  test('says at every step that a goal is no selector', async (t) => {
    const site = await serve(t, { '/': html('<p id="x">Here</p>') });
    const options = ['--navigator-goal', 'css:###', '--navigator-max-steps', 2, '-l', 'warn'];
    const { code, stderr } = await navigate(site.url(), ['RESTART', 'RESTART'], options);
    assert.equal(code, 9);
    const warnings = stderr.match(/Failed to evaluate CSS selector '###': MethodFailed\(".*'###' is not a valid selector/g);
    assert.equal(warnings?.length, 2, stderr);
  });

  test('neither sees nor reaches what lies outside the allow-list', async (t) => {
    const outside = await serve(t, { '*': html('Outside') }, { host: '127.0.0.2' });
    const site = await serve(t, {
      '/': html(`<a href="${outside.url()}">Away</a><a href="/near">Near</a>
        <form action="${outside.url()}"><button>Send</button></form>`),
    });
    const { frames } = await navigate(site.url(), ['CLICK <Send>', 'DONE']);
    assert.doesNotMatch(frames[0], /\[link\] "Away"|FORM0/);
    assert.match(frames[0], /\[link\] "Near"/);
    assert.deepEqual(outside.requests, []);
  });

  test('is filmed with its annotations, also when it fails', async (t) => {
    const site = await serve(t, {
      '/': html('<a href="/next" style="position:absolute;left:300px;top:100px">Next</a>'),
      '/next': html('<body style="background:blue"><button>End</button>'),
    });
    const options = ['--navigator-captures-video', 'film.mp4'];
    const result = await navigate(site.url(), ['CLICK\nIt leads on', 'IMPOSSIBLE\nDead end'], options);
    assert.equal(result.code, 9, result.stderr);
    const film = videoFrames(result.path('film.mp4'));
    const isBlue = (frame) => isNear(frame.at(320, 240), 'blue', 20);
    // The first page leaves its lower half empty, so any ink there is the caption.
    const hasCaption = ({ data }) => data.subarray(data.length / 2).some((value) => value < 128);
    assert.ok(film.some((frame) => !isBlue(frame) && hasCaption(frame)));
    assert.ok(!hasCaption(film[0]) && isBlue(film.at(-1)));
  });

  test('a film that is cut short keeps its end, however slow its encoder', async (t) => {
    const site = await serve(t, {
      '/': html('<a href="/next">Next</a>'),
      '/next': html('<body style="background:blue"><button>End</button>'),
    });
    const stalled = (...exchange) => {
      run.child.kill('SIGTERM');
      hang(...exchange);
    };
    const model = await serveModel(t, completion('CLICK'), stalled);
    const run = start([
      ...[site.url(), '-f', 'page.png', '-x', 1280, '-y', 720, '--no-timeout', '--navigate', 'Go'],
      ...['--navigator-type', model.connection('openai'), '--navigator-captures-video', 'film.webm'],
    ]);
    const result = await run.exited;
    assert.equal(result.code, 4, result.stderr);
    assert.ok(isNear(videoFrames(result.path('film.webm')).at(-1).at(640, 360), 'blue', 20));
  });
});
