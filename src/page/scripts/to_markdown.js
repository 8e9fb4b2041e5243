// Runs after Turndown, and after its GFM plugin when `gfm` is set.
function ({ includeTitle, gfm, selector }) {
  const converter = new TurndownService({ headingStyle: 'atx', codeBlockStyle: 'fenced' });
  converter.remove(['style', 'script', 'noscript', 'template', 'link', 'meta']);
  if (gfm) {
    converter.use(turndownPluginGfm.gfm);
    // The plugin writes a single tilde, which many renderers do not take.
    converter.addRule('strikethrough', {
      filter: ['del', 's', 'strike'],
      replacement: (content) => `~~${content}~~`,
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
