function (top) {
  // Snapping would skip the rows between two snap points.
  const root = document.documentElement;
  if (getComputedStyle(root).scrollSnapType !== 'none') {
    root.style.setProperty('scroll-snap-type', 'none', 'important');
  }
  window.scrollTo({ top: top ?? root.scrollHeight, left: 0, behavior: 'instant' });
}
