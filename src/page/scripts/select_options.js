// Selects the options of `this` that are wanted, and gives their number.
function (wanted, multiple) {
  const normalise = (text) => String(text ?? '').trim().toLowerCase();
  const names = wanted.map(normalise);
  const options = [...this.options];
  const matches = options.filter(({ value, label, text }) =>
    [value, label, text].some((name) => names.includes(normalise(name))),
  );
  if (matches.length === 0) return 0;

  for (const option of options) {
    if (matches.includes(option)) option.selected = true;
    else if (!multiple) option.selected = false;
  }
  this.dispatchEvent(new Event('input', { bubbles: true }));
  this.dispatchEvent(new Event('change', { bubbles: true }));
  return matches.length;
}
