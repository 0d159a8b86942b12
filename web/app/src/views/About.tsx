import { ExternalLink, Heart } from "../components/icons";

const techStack = [
  { name: "GTK 3 + WebKitGTK", category: "桌面框架" },
  { name: "React 19", category: "前端" },
  { name: "C++", category: "后端" },
  { name: "TypeScript", category: "语言" },
  { name: "SenseVoice", category: "语音识别" },
  { name: "ONNX Runtime", category: "AI 推理" },
  // Recognition runs on the processor: this build carries no GPU back end.
  { name: "CPU", category: "推理设备" },
  { name: "SQLite", category: "数据库" },
];

const caption = "text-center text-[11px] font-medium uppercase tracking-widest text-ink-400";

// A static page: it calls nothing, reads no store and keeps no state.
export function About() {
  return (
    <div className="flex h-full flex-col">
      <div className="flex flex-1 items-center justify-center">
        <div className="w-full max-w-[32rem] px-8">
          <section className="mb-12 text-center">
            <img src="/logo.png" alt="Logo" width={96} height={96} className="mx-auto mb-6 h-24 w-24 rounded-3xl shadow-xl" />
            <h1 className="text-3xl font-semibold tracking-tight text-ink-900">Pelmora</h1>
            <p className="mt-2 text-sm text-ink-400">本地化视频分析工具</p>
            <div className="mt-4 inline-flex items-center gap-1.5 rounded-full bg-ink-100 px-3 py-1 text-xs text-ink-500">
              <span className="h-1.5 w-1.5 rounded-full bg-success-500" />
              v1.1.0
            </div>
          </section>

          <section className="mb-12">
            <h2 className={`mb-4 ${caption}`}>技术栈</h2>
            <div className="flex flex-wrap justify-center gap-2">
              {techStack.map((tech) => (
                <span
                  key={tech.name}
                  className="cursor-default rounded-md border border-ink-100 bg-ink-50 px-3 py-1.5 text-[13px] text-ink-600 transition-colors hover:border-ink-200 hover:bg-ink-100"
                >
                  {tech.name}
                </span>
              ))}
            </div>
          </section>

          <section className="rounded-xl border border-ink-100 bg-ink-50/50 p-5">
            <h2 className={`mb-3 ${caption}`}>免责声明</h2>
            <div className="space-y-2 text-[13px] leading-relaxed text-ink-500">
              <p>
                本软件<span className="font-medium text-ink-700">仅供个人学习研究使用</span>， 严禁用于商业用途。
              </p>
              <p>所有数据均存储在本地，不会上传至任何服务器。 使用时请遵守相关法律法规，尊重内容创作者权益。</p>
            </div>
          </section>
        </div>
      </div>

      <footer className="py-6">
        <div className="flex items-center justify-center gap-6 text-[13px]">
          <a
            href="https://github.com"
            target="_blank"
            rel="noopener noreferrer"
            className="flex items-center gap-1 text-ink-400 transition-colors hover:text-ink-600"
          >
            GitHub
            <ExternalLink className="h-3 w-3" />
          </a>
          <span className="text-ink-200">|</span>
          <span className="flex items-center gap-1 text-ink-400">
            Made with <Heart className="h-3 w-3 fill-danger-400 text-danger-400" />
          </span>
        </div>
      </footer>
    </div>
  );
}

export default About;
