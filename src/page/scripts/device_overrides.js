// `properties` replace those of `navigator`, null standing for undefined. `gpu` maps WebGL
// parameters to their values.
function (properties, gpu) {
  if (Object.keys(properties).length > 0) {
    const proxy = new Proxy(navigator, {
      get(target, key) {
        if (Object.hasOwn(properties, key)) return properties[key] ?? undefined;
        const value = Reflect.get(target, key);
        return typeof value === 'function' ? value.bind(target) : value;
      },
    });
    Object.defineProperty(window, 'navigator', { get: () => proxy, configurable: true });
  }

  if (Object.keys(gpu).length === 0) return;
  for (const context of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {
    if (!context) continue;
    const { getParameter } = context.prototype;
    context.prototype.getParameter = function (parameter) {
      return Object.hasOwn(gpu, parameter) ? gpu[parameter] : getParameter.call(this, parameter);
    };
  }
}
