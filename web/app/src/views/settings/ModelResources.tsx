import { Mic } from "lucide-react";
import { EmbeddingModelCard } from "./EmbeddingModelCard";
import { SettingsSection } from "./SettingsSection";
import { SpeechModelCard } from "./SpeechModelCard";
import type { ModelResource } from "./useModelResource";

export function ModelResources({ speech, embedding }: { speech: ModelResource; embedding: ModelResource }) {
  return (
    <SettingsSection icon={Mic} colour="signal" title="AI 模型资源" description="管理本地语音识别与语义搜索模型">
      <div className="space-y-3">
        <SpeechModelCard model={speech} />
        <EmbeddingModelCard model={embedding} />
      </div>
    </SettingsSection>
  );
}
