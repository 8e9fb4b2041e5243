// Runs after Turndown, and after its GFM plugin when `gfm` is set.
function ({ includeTitle, gfm, selector }) {
  const converter = new TurndownService({ headingStyle: 'atx', codeBlockStyle: 'fenced' });
  converter.remove(['style', 'script', 'noscript', 'template', 'link', 'meta']);
  // Many generators write code as a <pre> of highlighted spans, or of a prompt in one <code> and
  // the command in another, which the library would cut to its first <code> or turn into
  // paragraphs. The whole text is taken as it stands, line breaks included.
  const preformattedText = (node) => {
    if (node.nodeName === 'BR') return '\n';
    if (node.nodeType === Node.TEXT_NODE) return node.data;
    return [...node.childNodes].map(preformattedText).join('');
  };
  // A fence one longer than any run of backticks in the code, and a space inside it where the
  // code would otherwise touch it or lose its own outer spaces.
  const codeSpan = (code) => {
    let fence = '`';
    const runs = code.match(/`+/g) ?? [];
    while (runs.includes(fence)) fence += '`';
    const pad = /^`|^ .*?[^ ].* $|`$/.test(code) ? ' ' : '';
    return `${fence}${pad}${code}${pad}${fence}`;
  };
  // Markdown has no emphasis or code inside code, and would show the characters that mark them:
  // a code span keeps only its text.
  converter.addRule('inlineCode', {
    filter: 'code',
    replacement: (content, node) => {
      let code = preformattedText(node).replace(/\r?\n|\r/g, ' ');
      // White space at an edge that the converter has already put outside the span is not
      // repeated inside it.
      if (node.flankingWhitespace?.leading) code = code.trimStart();
      if (node.flankingWhitespace?.trailing) code = code.trimEnd();
      return code ? codeSpan(code) : '';
    },
  });
  converter.addRule('preformattedText', {
    filter: 'pre',
    replacement: (content, node, options) => {
      // A <code> with nothing but white space after it is the block, and may name its language.
      const blank = (child) => child.nodeType === Node.TEXT_NODE && !child.data.trim();
      const sole = node.firstChild?.nodeName === 'CODE' && [...node.childNodes].slice(1).every(blank);
      const code = preformattedText(sole ? node.firstChild : node).replace(/\n$/, '');
      // A row of a table is one line, on which the block's lines are spans apart.
      if (gfm && node.closest('th, td')) {
        const lines = code.split('\n').map((line) => (line ? codeSpan(line) : ''));
        return `\n\n${lines.join('<br>')}\n\n`;
      }
      const language = sole ? (node.firstChild.className.match(/language-(\S+)/)?.[1] ?? '') : '';
      const fenceChar = options.fence.charAt(0);
      const runs = code.match(new RegExp(`^${fenceChar}{3,}`, 'gm')) ?? [];
      const fence = fenceChar.repeat(Math.max(3, ...runs.map((run) => run.length + 1)));
      return `\n\n${fence}${language}\n${code}\n${fence}\n\n`;
    },
  });
  // White space around an item's text, such as that of a search form, would open the item with a
  // blank line, after which its text reads as an indented code block.
  converter.addRule('listItem', {
    filter: 'li',
    replacement: (content, node, options) => {
      const list = node.parentNode;
      let prefix = `${options.bulletListMarker}   `;
      if (list.nodeName === 'OL') {
        const start = list.getAttribute('start');
        const index = [...list.children].indexOf(node);
        prefix = `${start ? Number(start) + index : index + 1}.  `;
      }
      const isParagraph = /\n$/.test(content);
      const text = content.replace(/^\s+|\s+$/g, '');
      const indented = (text + (isParagraph ? '\n' : '')).replace(/\n/g, `\n${' '.repeat(prefix.length)}`);
      return (text ? prefix + indented : prefix.trimEnd()) + (node.nextSibling ? '\n' : '');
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
    // in a cell, even in its code, would end the cell unless escaped. A cell that spans columns
    // is followed by empty ones.
    const span = (cell) => Math.max(1, cell.colSpan || 1);
    const width = (row) => [...row.cells].reduce((sum, cell) => sum + span(cell), 0);
    const columnCounts = new WeakMap();
    const columnsOf = (table) => {
      if (!columnCounts.has(table))
        columnCounts.set(table, [...table.rows].reduce((most, row) => Math.max(most, width(row)), 0));
      return columnCounts.get(table);
    };
    converter.addRule('tableCell', {
      filter: ['th', 'td'],
      replacement: (content, node) => {
        const text = content.trim().replace(/\s*\n\s*/g, ' ').replaceAll('|', '\\|');
        return `${node.previousSibling ? ' ' : '| '}${text} |${' |'.repeat(span(node) - 1)}`;
      },
    });
    // A reader takes the header's count of columns for the table's and drops the cells past it, so
    // every row is given the count of the widest.
    const alignments = { left: ':--', right: '--:', center: ':-:' };
    converter.addRule('tableRow', {
      filter: 'tr',
      replacement: (content, node) => {
        const table = node.closest('table');
        const columns = columnsOf(table);
        const row = (content || '|') + ' |'.repeat(columns - width(node));
        if (node !== table.rows[0]) return `\n${row}`;
        const borders = [...node.cells].flatMap((cell) => {
          const align = alignments[(cell.getAttribute('align') || '').toLowerCase()];
          return Array(span(cell)).fill(align ?? '---');
        });
        while (borders.length < columns) borders.push('---');
        return `\n${row}\n| ${borders.join(' | ')} |`;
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
