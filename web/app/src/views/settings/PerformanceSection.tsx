import { Zap } from "lucide-react";
import { TriangleAlert } from "../../components/icons";
import { toast } from "../../components/ui/toastStore";
import { cn } from "../../lib/cn";
import { NumberField } from "./NumberField";
import { SettingsCard, SettingsSection } from "./SettingsSection";
import type { SettingsEditor } from "./useSettingsForm";

// The web view's logical-core count, or none when it reports none.
const coreCount = (): number | null => navigator.hardwareConcurrency || null;

// `gpuSupported`: the speech model's status says this build recognises on a GPU.
// Without it the switch is shown off and cannot be used; the stored setting stays as it is.
export function PerformanceSection({ settings, edit, gpuSupported }: SettingsEditor & { gpuSupported: boolean }) {
  const cores = coreCount();
  const gpuOn = settings.gpu_enabled;
  const shownOn = gpuSupported && gpuOn;

  const toggleGpu = () => {
    edit("gpu_enabled", !gpuOn);
    toast({
      title: gpuOn ? "GPU 加速即将关闭" : "GPU 加速即将开启",
      description: "请点击右上角的“保存设置”以应用更改。",
      duration: 3000,
    });
  };

  return (
    <SettingsSection
      icon={Zap}
      colour="assistant"
      title="性能优化"
      description="调整 CPU 线程与硬件加速以获得最佳性能"
    >
      <SettingsCard>
        <div className="flex items-center justify-between gap-6 p-5">
          <div className="space-y-1">
            <p className="text-[13px] font-medium text-ink-900">CPU 处理线程数</p>
            <p className="text-xs text-ink-500">设置用于语音识别的 CPU 线程数量。</p>
            <p className="text-xs text-ink-500">
              您的设备拥有 <span className="font-bold text-assistant-600">{cores ?? "未知"}</span> 个逻辑核心。
            </p>
            <p className="text-xs text-ink-500">
              推荐设置为 <span className="font-bold">8</span> (高性能) 或 <span className="font-bold">4</span> (后台运行)。
            </p>
          </div>
          <NumberField
            label="CPU 处理线程数"
            value={settings.gpu_threads}
            min={1}
            max={cores ?? 32}
            fallback={4}
            onChange={(value) => edit("gpu_threads", value)}
            className="w-32 shrink-0 text-center"
          />
        </div>

        <div className="bg-ink-50/70 p-5">
          <div className="flex items-center justify-between gap-6">
            <div className="space-y-1">
              <p className="flex items-center gap-2 text-[13px] font-medium text-ink-900">
                GPU 硬件加速
                <span className="rounded bg-ink-200 px-1.5 py-0.5 text-[10px] font-normal text-ink-500">实验性</span>
              </p>
              <p className="text-xs text-ink-500">
                {gpuSupported ? "仅支持已安装 CUDA 环境的 NVIDIA 显卡" : "此版本在 CPU 上进行语音识别，不使用 GPU"}
              </p>
            </div>
            <button
              type="button"
              role="switch"
              aria-checked={shownOn}
              aria-label="GPU 硬件加速"
              disabled={!gpuSupported}
              onClick={toggleGpu}
              className={cn(
                "relative h-6 w-11 shrink-0 rounded-full transition-colors duration-200 disabled:cursor-not-allowed disabled:opacity-50",
                shownOn ? "bg-assistant-600" : "bg-ink-200",
              )}
            >
              <span
                className={cn(
                  "absolute left-0.5 top-0.5 h-5 w-5 rounded-full bg-surface shadow-sm transition-transform duration-200",
                  shownOn && "translate-x-5",
                )}
              />
            </button>
          </div>
          {shownOn && (
            <div className="mt-4 flex gap-2 rounded-lg border border-warning-200 bg-warning-50 p-3 text-xs text-warning-800">
              <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0 text-warning-500" />
              <div className="space-y-1">
                <p>开启此选项需要您的系统已安装 CUDA Toolkit 和 cuDNN 库。</p>
                <p className="opacity-80">如果初始化失败，程序将自动回退到 CPU 模式，不会影响使用。</p>
              </div>
            </div>
          )}
        </div>
      </SettingsCard>
    </SettingsSection>
  );
}
