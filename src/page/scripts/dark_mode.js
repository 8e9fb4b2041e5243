function () {
  if (window !== window.top) return;
  document.addEventListener('DOMContentLoaded', () => {
    const meta = document.createElement('meta');
    meta.name = 'color-scheme';
    meta.content = 'dark';
    document.head?.appendChild(meta);
  });
}
