async function () {
  const all = (selector, property) =>
    [...document.querySelectorAll(selector)].map((element) => element[property]);
  const urls = new Set([
    ...all('video[src], audio[src], video source[src], audio source[src]', 'src'),
    ...all('video[poster]', 'poster'),
  ]);
  urls.delete('');
  const download = async (url) => {
    const response = await fetch(url, { mode: 'no-cors', cache: 'no-store' });
    await response.body?.pipeTo(new WritableStream());
  };
  await Promise.allSettled([...urls].map(download));
}
