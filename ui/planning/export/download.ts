/** Hands a text file to the web view's download, as a link with `download` would. */
export function downloadText(name: string, type: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  // The download has taken its copy by the next turns of the event loop.
  setTimeout(() => URL.revokeObjectURL(url), 30_000);
}
