import * as Dialog from "@radix-ui/react-dialog";
import { useRef } from "react";
import { Shield } from "../components/icons";
import { Button } from "../components/ui/button";
import { cn } from "../lib/cn";

const sections: { heading: string; items: string[] }[] = [
  {
    heading: "一、使用范围",
    items: ["本软件仅供个人学习、研究和技术交流使用", "严禁将本软件用于任何商业用途或盈利活动", "严禁将本软件用于大规模数据采集或爬取"],
  },
  {
    heading: "二、法律合规",
    items: [
      "使用本软件时请遵守《中华人民共和国网络安全法》",
      "请遵守《中华人民共和国著作权法》等相关法律法规",
      "请尊重内容创作者的劳动成果和知识产权",
    ],
  },
  {
    heading: "三、免责声明",
    items: [
      "本软件所有数据均存储在本地，不会上传至任何服务器",
      "使用本软件所产生的一切后果由使用者自行承担",
      "开发者不对因使用本软件造成的任何损失负责",
    ],
  },
  {
    heading: "四、禁止行为",
    items: ["禁止侵犯他人隐私权或知识产权", "禁止将获取的内容用于非法传播", "禁止对本软件进行逆向工程或二次分发"],
  },
];

const keepOpen = (event: Event) => event.preventDefault();

interface AgreementSheetProps {
  // Slid in and faded in; false while it comes and goes.
  shown: boolean;
  onAccept: () => void;
  onRefuse: () => void;
}

// The terms' sheet over the whole window; only its two buttons close it. A module
// of its own, fetched only when the terms must be shown.
export function AgreementSheet({ shown, onAccept, onRefuse }: AgreementSheetProps) {
  const content = useRef<HTMLDivElement>(null);
  return (
    <Dialog.Root open modal>
      <Dialog.Portal>
        <Dialog.Overlay
          className={cn(
            "fixed inset-0 z-[100] bg-scrim/50 transition-opacity duration-300",
            shown ? "opacity-100 starting:opacity-0" : "opacity-0",
          )}
        />
        <Dialog.Content
          ref={content}
          onEscapeKeyDown={keepOpen}
          onPointerDownOutside={keepOpen}
          onInteractOutside={keepOpen}
          onOpenAutoFocus={(event) => {
            event.preventDefault();
            content.current?.focus();
          }}
          className={cn(
            "fixed inset-x-4 bottom-8 z-[100] mx-auto max-w-lg select-none rounded-3xl bg-surface shadow-2xl outline-none " +
              "transition-all duration-500 ease-out",
            shown ? "translate-y-0 opacity-100 starting:translate-y-full starting:opacity-0" : "translate-y-full opacity-0",
          )}
        >
          <div className="flex items-center gap-3 px-6 pt-6 pb-4">
            <div className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-brand-50 text-brand-600">
              <Shield className="h-5 w-5" />
            </div>
            <div>
              <Dialog.Title className="text-lg font-semibold text-ink-900">用户协议</Dialog.Title>
              <Dialog.Description className="text-xs text-ink-500">使用前请仔细阅读</Dialog.Description>
            </div>
          </div>

          <div className="mx-6 h-48 space-y-3 overflow-y-auto rounded-xl bg-ink-50 p-4 text-[13px] leading-relaxed text-ink-600">
            <p className="font-semibold text-ink-900">欢迎使用「Pelmora」</p>
            <p>在使用本软件前，请您仔细阅读以下条款。点击「同意」即表示您已阅读并同意遵守本协议的全部内容。</p>
            {sections.map((section) => (
              <div key={section.heading}>
                <p className="mb-1 font-medium text-ink-800">{section.heading}</p>
                <ul className="space-y-0.5 pl-4">
                  {section.items.map((item) => (
                    <li key={item} className="list-disc">
                      {item}
                    </li>
                  ))}
                </ul>
              </div>
            ))}
            <p className="text-xs text-ink-400">如您不同意上述条款，请点击「拒绝」退出本软件。</p>
          </div>

          <div className="flex gap-3 p-6">
            <Button variant="outline" size="lg" className="flex-1 rounded-xl text-ink-600" onClick={onRefuse}>
              拒绝
            </Button>
            <Button size="lg" className="flex-1 rounded-xl" onClick={onAccept}>
              同意并继续
            </Button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
