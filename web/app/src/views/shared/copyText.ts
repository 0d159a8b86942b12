import { toast } from "../../components/ui/toastStore";

// Confirms only once the clipboard took the text; a refused or missing clipboard
// gets an error toast instead.
export async function copyText(text: string, description: string): Promise<void> {
  try {
    if (!navigator.clipboard) throw new Error("no clipboard");
    await navigator.clipboard.writeText(text);
  } catch {
    toast({ variant: "error", title: "复制失败", description: "无法访问剪贴板" });
    return;
  }
  toast({ title: "已复制", description });
}
