// Replaces the last annotation by a panel and, when there is a point, a circle around it.
function ({ action, rationale, point }) {
  const box = (parent, declarations, text = '') => {
    const element = document.createElement('div');
    element.style.cssText = declarations.replaceAll(';', ' !important;');
    element.textContent = text;
    return parent.appendChild(element);
  };
  const overlay = (declarations) => {
    const element = box(document.documentElement, `position: fixed; pointer-events: none;
      box-sizing: border-box; isolation: isolate; ${declarations}`);
    element.dataset.quovixannotation = true;
    element.setAttribute('aria-hidden', 'true');
    return element;
  };

  try {
    for (const old of document.querySelectorAll('[data-quovixannotation]')) old.remove();

    const plain = 'text-transform: none; letter-spacing: normal;';
    const panel = overlay(`bottom: 20px; left: 20px; right: 20px; margin: 0px; padding: 12px 16px;
      background: rgba(255, 255, 255, 0.92); border-radius: 8px;
      box-shadow: 0 2px 12px rgba(0, 0, 0, 0.15);
      font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, sans-serif;
      font-size: 14px; line-height: 1.4; color: #1a1a1a; z-index: 999999999; min-height: 1vh;
      overflow: hidden; ${plain}`);
    box(panel, `font-weight: 600; margin-bottom: 4px; color: #333; font-size: inherit;
      line-height: inherit; ${plain}`, action);
    if (rationale) {
      box(panel, `color: #555; font-size: 13px; line-height: inherit; ${plain}`, rationale);
    }
    if (point) {
      overlay(`left: ${point.x}px; top: ${point.y}px; width: 44px; height: 44px; padding: 0px;
        margin-left: -22px; margin-top: -22px; border-radius: 50%;
        background: rgba(220, 60, 60, 0.5); border: 3px solid rgba(220, 60, 60, 0.9);
        z-index: 9999999;`);
    }
  } catch (error) {
    console.error('Error adding annotation', error);
  }
}
