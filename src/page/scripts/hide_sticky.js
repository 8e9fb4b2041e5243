function () {
  for (const element of document.querySelectorAll('*')) {
    if (!['fixed', 'sticky'].includes(getComputedStyle(element).position)) continue;
    element.style.setProperty('visibility', 'hidden', 'important');
    element.style.setProperty('opacity', '0', 'important');
  }
}
