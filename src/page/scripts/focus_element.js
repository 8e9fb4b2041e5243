// Focuses `this` and selects its content. Tells whether typing would now go there.
function () {
  // Typing goes to the selection, which stays in an editable region when a button takes the focus.
  getSelection().removeAllRanges();
  this.focus();
  // Within a shadow tree only its own root knows the focused element. An editable element's
  // focus goes to the top of the editable region.
  const active = this.getRootNode().activeElement;
  const holdsFocus = this.isContentEditable
    ? active?.isContentEditable && active.contains(this)
    : active === this;
  if (!holdsFocus) return false;

  if (typeof this.select === 'function') this.select();
  else if (this.isContentEditable) getSelection().selectAllChildren(this);
  return true;
}
