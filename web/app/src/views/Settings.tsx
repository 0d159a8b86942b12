import { Save } from "lucide-react";
import { CircleAlert, LoaderCircle } from "../components/icons";
import { Button } from "../components/ui/button";
import { AiProviderSection } from "./settings/AiProviderSection";
import { GeneralSection } from "./settings/GeneralSection";
import { LogPanel } from "./settings/LogPanel";
import { EMBEDDING_MODEL, SPEECH_MODEL } from "./settings/modelSpecs";
import { ModelResources } from "./settings/ModelResources";
import { NetworkSection } from "./settings/NetworkSection";
import { PerformanceSection } from "./settings/PerformanceSection";
import { useLmStudioProbe } from "./settings/useLmStudioProbe";
import { useModelResource } from "./settings/useModelResource";
import { useSettingsForm } from "./settings/useSettingsForm";

export function Settings() {
  const form = useSettingsForm();
  // The models are asked about, and their events heard, from mount on, beside the settings load.
  const speech = useModelResource(SPEECH_MODEL);
  const embedding = useModelResource(EMBEDDING_MODEL);
  const { status: probeStatus, probe } = useLmStudioProbe(form.settings?.ai_provider, form.settings?.lm_studio_url);

  if (form.loading)
    return (
      <div className="flex h-full min-h-[300px] items-center justify-center gap-2 text-sm text-ink-500">
        <LoaderCircle className="h-5 w-5 animate-spin text-action" />
        加载设置...
      </div>
    );
  if (!form.settings)
    return (
      <div className="flex h-full min-h-[300px] flex-col items-center justify-center gap-3 text-sm text-ink-500">
        <CircleAlert className="h-8 w-8 text-danger-500" />
        加载设置失败
      </div>
    );

  const editor = { settings: form.settings, edit: form.edit, chooseExportFolder: form.chooseExportFolder };
  return (
    <div className="mx-auto max-w-3xl space-y-8 pb-8">
      <div className="flex items-center justify-between">
        <div>
          <h1 className="text-2xl font-bold text-ink-900">设置</h1>
          <p className="mt-1 text-[13px] text-ink-500">配置应用程序的各项参数</p>
        </div>
        <Button
          onClick={() => void form.save()}
          disabled={form.saving}
          className="border-transparent bg-action hover:bg-action-strong"
        >
          {form.saving ? <LoaderCircle className="animate-spin" /> : <Save />}
          {form.saving ? "保存中..." : "保存设置"}
        </Button>
      </div>
      <ModelResources speech={speech} embedding={embedding} />
      <GeneralSection {...editor} />
      <PerformanceSection {...editor} gpuSupported={speech.status?.gpu_supported === true} />
      <AiProviderSection {...editor} probeStatus={probeStatus} probe={probe} />
      <NetworkSection {...editor} />
      <LogPanel />
    </div>
  );
}
