// Keeps removing dialogs, and textless layers that cover the window, for the life of the document.
function () {
  if (window !== window.top) return;
  const structural = ['HTML', 'HEAD', 'BODY', 'META', 'TITLE', 'LINK', 'SCRIPT', 'STYLE', 'BASE', 'NOSCRIPT'];
  const modalSelector = `[class*="modal"], [class*="overlay"], [class*="popup"], [class*="paywall"],
    [class*="backdrop"], [id*="modal"], [id*="overlay"], [role="dialog"], [aria-modal="true"]`;

  const content = (selector) =>
    [...document.querySelectorAll(selector)].filter(
      (element) =>
        !structural.includes(String(element.tagName).toUpperCase()) &&
        !element.dataset?.quovixannotation,
    );

  const coversWindow = (element) => {
    const { width, height } = element.getBoundingClientRect();
    if (width < 0.9 * innerWidth || height < 0.9 * innerHeight) return false;
    const { backgroundColor, backgroundImage } = getComputedStyle(element);
    const painted = backgroundColor !== 'rgba(0, 0, 0, 0)' || backgroundImage !== 'none';
    return painted && !element.textContent?.trim();
  };

  const removeAll = (elements, message) => {
    for (const element of elements) element.remove();
    if (elements.length === 0) return;
    console.log(message, elements.length);
    for (const root of [document.body, document.documentElement]) {
      if (root?.style) root.style.overflow = 'auto';
    }
  };

  const pass = () => {
    try {
      for (const element of document.querySelectorAll('[inert]')) element.removeAttribute('inert');
      removeAll(content(modalSelector), 'Removed modals based on attribute:');
      const remaining = content('*');
      for (const element of remaining) {
        if (getComputedStyle(element).pointerEvents === 'none') element.style.pointerEvents = 'auto';
      }
      removeAll(remaining.filter(coversWindow), 'Removed overlays based on style:');
    } catch (error) {
      console.error('Error removing modals', error);
    }
  };

  const cycle = () =>
    setTimeout(() => requestAnimationFrame(() => { pass(); cycle(); }), 500);
  document.addEventListener('DOMContentLoaded', pass);
  addEventListener('load', pass);
  cycle();
}
