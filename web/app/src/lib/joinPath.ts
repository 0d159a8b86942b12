// A file in a folder: one trailing "/" of the folder is dropped, so "/a/" and "/a"
// give the same path and the root "/" gives "/name".
export function joinPath(folder: string, name: string): string {
  const base = folder.endsWith("/") ? folder.slice(0, -1) : folder;
  return `${base}/${name}`;
}
