// Share links of the platform's short-link host and its web host, each running to
// the next white space. Case-sensitive; every match is kept, duplicates included.
export const shareLinkPattern = /https?:\/\/(?:v\.zaliqo\.com|www\.zaliqo\.com)\/\S+/g;

export function findShareLinks(text: string): string[] {
  return text.match(shareLinkPattern) ?? [];
}

export const SHARE_TEXT_PLACEHOLDER = [
  "直接粘贴Zaliqo分享内容，每行一条，例如：",
  "7.43 复制打开Zaliqo，看看【林小满的作品】十分钟学会家常红烧肉，新手也能一次成功... https://v.zaliqo.com/iRk7fQ2m/ 08/21 mqO:/",
  "2.19 复制打开Zaliqo，看看【xxx的作品】今天分享一个剪辑小技巧... https://v.zaliqo.com/xxxxx/",
].join("\n");
