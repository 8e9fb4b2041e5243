// Scrolls the first match into view and measures it as it is shown.
function (selector) {
  try {
    const matches = document.querySelectorAll(selector);
    if (matches.length === 0) return { found: false };
    matches[0].scrollIntoView({ block: 'nearest', inline: 'nearest', behavior: 'instant' });
    const { x, y, width, height } = matches[0].getBoundingClientRect();
    // A mobile layout may be shrunk to fit the screen.
    const { scale, offsetLeft, offsetTop } = visualViewport;
    return {
      found: true,
      count: matches.length,
      x: (x - offsetLeft) * scale,
      y: (y - offsetTop) * scale,
      width: width * scale,
      height: height * scale,
    };
  } catch (error) {
    return { found: false, error: String(error) };
  }
}
