function (checked) {
  if (this.checked === checked) return;
  this.checked = checked;
  this.dispatchEvent(new Event('input', { bubbles: true }));
  this.dispatchEvent(new Event('change', { bubbles: true }));
}
