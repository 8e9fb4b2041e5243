// Gives the content height of the tallest element that scrolls by itself, or 0. With `unclamp`,
// lets it and its ancestors grow so that the document scrolls instead.
function (unclamp) {
  let tallest = null;
  let height = 0;
  for (const element of document.querySelectorAll('*')) {
    const { scrollHeight, clientHeight } = element;
    if (scrollHeight <= height || clientHeight <= 0 || scrollHeight <= clientHeight + 4) continue;
    if (!['auto', 'scroll'].includes(getComputedStyle(element).overflowY)) continue;
    tallest = element;
    height = scrollHeight;
  }
  for (let element = tallest; unclamp && element; element = element.parentElement) {
    element.style.setProperty('height', 'auto', 'important');
    element.style.setProperty('max-height', 'none', 'important');
    element.style.setProperty('overflow', 'visible', 'important');
  }
  return height;
}
