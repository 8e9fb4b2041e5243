// Runs after Turndown, and after its GFM plugin when `gfm` is set.
function ({ includeTitle, gfm, selector }) {
  const converter = new TurndownService({ headingStyle: 'atx', codeBlockStyle: 'fenced' });
  converter.remove(['style', 'script', 'noscript', 'template', 'link', 'meta']);
  // Many generators write code as a <pre> of highlighted spans, with no <code> in it, which the
  // library would turn into paragraphs. Its text is taken as it stands, line breaks included.
  const preformattedText = (node) => {
    if (node.nodeName === 'BR') return '\n';
    if (node.nodeType === Node.TEXT_NODE) return node.data;
    return [...node.childNodes].map(preformattedText).join('');
  };
  converter.addRule('preformattedText', {
    filter: (node) => node.nodeName === 'PRE' && node.firstChild?.nodeName !== 'CODE',
    replacement: (content, node, options) => {
      const code = preformattedText(node).replace(/\n$/, '');
      const fenceChar = options.fence.charAt(0);
      const runs = code.match(new RegExp(`^${fenceChar}{3,}`, 'gm')) ?? [];
      const fence = fenceChar.repeat(Math.max(3, ...runs.map((run) => run.length + 1)));
      return `\n\n${fence}\n${code}\n${fence}\n\n`;
    },
  });
  if (gfm) {
    converter.use(turndownPluginGfm.gfm);
    // The plugin writes a single tilde, which many renderers do not take.
    converter.addRule('strikethrough', {
      filter: ['del', 's', 'strike'],
      replacement: (content) => `~~${content}~~`,
    });
    // A row of a table is one line, so the paragraphs or lists of a cell are joined on it. A pipe
    // in a cell, even in its code, would end the cell unless escaped.
    converter.addRule('tableCell', {
      filter: ['th', 'td'],
      replacement: (content, node) => {
        const text = content.trim().replace(/\s*\n\s*/g, ' ').replaceAll('|', '\\|');
        return `${node.previousSibling ? ' ' : '| '}${text} |`;
      },
    });
  }

  // The converter copies attributes as they are written, so make them absolute first.
  const makeAbsolute = (element, attribute, url) => {
    if (url && typeof url === 'string') element.setAttribute(attribute, url);
  };
  for (const image of document.querySelectorAll('img')) {
    makeAbsolute(image, 'src', image.currentSrc || image.src);
  }
  for (const link of document.querySelectorAll('a[href]')) makeAbsolute(link, 'href', link.href);

  const roots = selector === null ? [document.body] : [...document.querySelectorAll(selector)];
  if (roots.length === 0) throw new Error('No elements found matching selector');
  const markdown = roots.map((root) => converter.turndown(root)).join('\n\n');

  const title = includeTitle ? (document.title || '').trim() : '';
  return title ? `# ${title}\n\n${markdown}` : markdown;
}
