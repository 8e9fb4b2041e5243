function (selector) {
  const links = [];
  for (const element of document.querySelectorAll(selector)) {
    const href = element.getAttribute('href');
    try {
      if (href) links.push(new URL(href, document.baseURI).href);
    } catch {
      // One malformed link must not cost the others.
    }
  }
  return links;
}
