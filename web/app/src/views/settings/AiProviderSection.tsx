import { Brain, Check } from "lucide-react";
import { useState } from "react";
import { CircleCheckBig, LoaderCircle, TriangleAlert } from "../../components/icons";
import { Button } from "../../components/ui/button";
import { Input } from "../../components/ui/input";
import { cn } from "../../lib/cn";
import { DEFAULT_SETTINGS } from "../../store/appStore";
import { ApiKeyField } from "./ApiKeyField";
import { LM_STUDIO, PROVIDERS, type ApiKeyField as KeyField } from "./providers";
import { SettingsCard, SettingsSection } from "./SettingsSection";
import type { ProbeStatus } from "./useLmStudioProbe";
import type { SettingsEditor } from "./useSettingsForm";

interface AiProviderSectionProps extends SettingsEditor {
  probeStatus: ProbeStatus;
  probe: () => void;
}

function ProbeLine({ status }: { status: ProbeStatus }) {
  if (status === "checking")
    return (
      <p className="flex items-center gap-1.5 text-xs text-ink-500">
        <LoaderCircle className="h-3.5 w-3.5 animate-spin" />
        检测中...
      </p>
    );
  if (status === "running")
    return (
      <p className="flex items-center gap-1.5 text-xs text-success-600">
        <CircleCheckBig className="h-3.5 w-3.5" />
        LM Studio 运行中
      </p>
    );
  return (
    <p className="flex items-center gap-1.5 text-xs text-warning-600">
      <TriangleAlert className="h-3.5 w-3.5" />
      LM Studio 未运行，请先启动
    </p>
  );
}

export function AiProviderSection({ settings, edit, probeStatus, probe }: AiProviderSectionProps) {
  const [revealed, setRevealed] = useState<Partial<Record<KeyField, boolean>>>({});
  const chosen = PROVIDERS.find((provider) => provider.id === settings.ai_provider);

  return (
    <SettingsSection icon={Brain} colour="highlight" title="AI 服务" description="配置 AI 分析服务商和 API Key">
      <SettingsCard>
        <div className="space-y-2 p-5">
          <p className="text-[13px] font-medium text-ink-700">服务商</p>
          <div role="radiogroup" aria-label="服务商" className="space-y-2">
            {PROVIDERS.map((provider) => {
              const selected = provider.id === settings.ai_provider;
              return (
                <button
                  key={provider.id}
                  type="button"
                  role="radio"
                  aria-checked={selected}
                  onClick={() => edit("ai_provider", provider.id)}
                  className={cn(
                    "flex w-full items-center justify-between rounded-lg border px-4 py-3 text-left transition-colors",
                    selected
                      ? "border-highlight-200 bg-highlight-50"
                      : "border-transparent bg-ink-50 hover:bg-ink-100",
                  )}
                >
                  <span>
                    <span className={cn("block text-[13px] font-medium", selected ? "text-highlight-700" : "text-ink-900")}>
                      {provider.label}
                    </span>
                    <span className="block text-xs text-ink-500">{provider.description}</span>
                  </span>
                  {selected && (
                    <span className="flex h-5 w-5 items-center justify-center rounded-full bg-highlight-600 text-on-fill">
                      <Check className="h-3 w-3" />
                    </span>
                  )}
                </button>
              );
            })}
          </div>
        </div>

        {chosen?.cloud && (
          <div className="p-5">
            <ApiKeyField
              key={chosen.cloud.keyField}
              provider={chosen.cloud}
              value={settings[chosen.cloud.keyField]}
              onChange={(value) => edit(chosen.cloud!.keyField, value)}
              revealed={revealed[chosen.cloud.keyField] ?? false}
              onToggleReveal={() =>
                setRevealed((flags) => ({ ...flags, [chosen.cloud!.keyField]: !flags[chosen.cloud!.keyField] }))
              }
            />
          </div>
        )}

        {settings.ai_provider === LM_STUDIO && (
          <div className="space-y-2 p-5">
            <label htmlFor="lm-studio-url" className="text-[13px] font-medium text-ink-700">
              LM Studio 地址
            </label>
            <div className="flex gap-2">
              <Input
                id="lm-studio-url"
                value={settings.lm_studio_url}
                placeholder={DEFAULT_SETTINGS.lmStudioUrl}
                onChange={(event) => edit("lm_studio_url", event.target.value)}
                className="h-9 flex-1 text-[13px]"
              />
              <Button variant="outline" className="h-9" onClick={probe}>
                检测
              </Button>
            </div>
            <ProbeLine status={probeStatus} />
          </div>
        )}
      </SettingsCard>
    </SettingsSection>
  );
}
