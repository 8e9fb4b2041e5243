// The box of `this` within the page's viewport, also from inside frames of the page's origin.
function () {
  let { x, y, width, height } = this.getBoundingClientRect();
  for (let view = window; view.frameElement; view = view.parent) {
    const frame = view.frameElement.getBoundingClientRect();
    x += frame.x + view.frameElement.clientLeft;
    y += frame.y + view.frameElement.clientTop;
  }
  return { x, y, width, height };
}
