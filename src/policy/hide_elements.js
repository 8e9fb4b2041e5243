(selectors) => {
  // A constructed sheet needs no element to live in, and no Content-Security-Policy forbids it.
  const sheet = new CSSStyleSheet();
  for (const selector of selectors) {
    try {
      sheet.insertRule(`${selector} { display: none !important; }`, sheet.cssRules.length);
    } catch {
      // A selector that this browser does not know must not spoil the others.
    }
  }
  const adopt = () => {
    if (!document.adoptedStyleSheets.includes(sheet)) document.adoptedStyleSheets.push(sheet);
  };
  adopt();
  // The page may replace the list while it loads.
  document.addEventListener("DOMContentLoaded", adopt);
  window.addEventListener("load", adopt);
}
