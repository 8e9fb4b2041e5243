function () {
  // An SVG element has no method for it.
  if (this.click) this.click();
  else this.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, composed: true }));
}
