// Runs before the page's own scripts, in every frame. Defines `__quovixObserve`, and in the main
// frame reports the load events and the event or element that the request waits for.
function ({ binding, appId, event, selector, selectorEvent }) {
  const send = window[binding];
  delete window[binding];
  const observe = (id, name) => {
    if (typeof id === 'string' && typeof name === 'string') send(`${id} ${name}`);
  };
  window.__quovixObserve = observe;
  if (window !== window.top) return;

  // Two frames later, what the page did in answer to the event has been painted.
  const nextFrame = requestAnimationFrame.bind(window);
  const report = (name) => nextFrame(() => nextFrame(() => observe(appId, name)));

  const listen = EventTarget.prototype.addEventListener;
  const onEvent = ({ type }) => report(type);
  const listenToAll = () => {
    listen.call(document, 'DOMContentLoaded', onEvent);
    listen.call(window, 'load', onEvent);
    if (event) listen.call(window, event, onEvent);
  };
  listenToAll();
  // `document.open()` drops every listener along with the root element.
  new MutationObserver(listenToAll).observe(document, { childList: true });
  if (!selector) return;

  const observer = new MutationObserver(() => {
    try {
      if (!document.querySelector(selector)) return;
    } catch {
      return;
    }
    observer.disconnect();
    report(selectorEvent);
  });
  observer.observe(document, { childList: true, subtree: true, attributes: true });
}
