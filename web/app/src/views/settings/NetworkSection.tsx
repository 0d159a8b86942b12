import { Globe } from "lucide-react";
import { NumberField } from "./NumberField";
import { SettingsCard, SettingsSection } from "./SettingsSection";
import type { SettingsEditor } from "./useSettingsForm";

export function NetworkSection({ settings, edit }: SettingsEditor) {
  return (
    <SettingsSection icon={Globe} colour="brand" title="网络设置" description="配置请求间隔和重试次数">
      <SettingsCard className="grid grid-cols-2 gap-6 divide-y-0 p-5">
        <div className="space-y-2">
          <p className="text-[13px] font-medium text-ink-700">请求间隔 (毫秒)</p>
          <NumberField
            label="请求间隔 (毫秒)"
            value={settings.request_interval}
            min={100}
            max={10000}
            fallback={1000}
            onChange={(value) => edit("request_interval", value)}
          />
          <p className="text-xs text-ink-400">建议 1000-3000 毫秒</p>
        </div>
        <div className="space-y-2">
          <p className="text-[13px] font-medium text-ink-700">最大重试次数</p>
          <NumberField
            label="最大重试次数"
            value={settings.max_retries}
            min={1}
            max={10}
            fallback={3}
            onChange={(value) => edit("max_retries", value)}
          />
          <p className="text-xs text-ink-400">建议 3-5 次</p>
        </div>
      </SettingsCard>
    </SettingsSection>
  );
}
