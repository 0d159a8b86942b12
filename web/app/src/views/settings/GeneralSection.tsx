import { Folder } from "lucide-react";
import { FolderOpen } from "../../components/icons";
import { Button } from "../../components/ui/button";
import { Input } from "../../components/ui/input";
import type { SettingsEditor } from "./useSettingsForm";
import { SettingsCard, SettingsSection } from "./SettingsSection";

export function GeneralSection({ settings, chooseExportFolder }: SettingsEditor) {
  return (
    <SettingsSection icon={Folder} colour="brand" title="通用设置" description="配置默认导出路径">
      <SettingsCard>
        <div className="space-y-2 p-5">
          <label className="text-[13px] font-medium text-ink-700" htmlFor="default-export-path">
            默认导出路径
          </label>
          <div className="flex gap-2">
            <Input
              id="default-export-path"
              readOnly
              value={settings.default_export_path}
              placeholder="选择导出目录..."
              className="h-9 flex-1 bg-ink-50 text-[13px]"
            />
            <Button variant="outline" className="h-9" onClick={() => void chooseExportFolder()}>
              <FolderOpen />
              浏览
            </Button>
          </div>
        </div>
      </SettingsCard>
    </SettingsSection>
  );
}
