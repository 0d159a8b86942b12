import { Eye, EyeOff } from "lucide-react";
import { Input } from "../../components/ui/input";
import type { CloudProvider } from "./providers";

interface ApiKeyFieldProps {
  provider: CloudProvider;
  value: string | null;
  onChange: (value: string | null) => void;
  revealed: boolean;
  onToggleReveal: () => void;
}

// A masked key with a reveal toggle; an emptied field gives null.
export function ApiKeyField({ provider, value, onChange, revealed, onToggleReveal }: ApiKeyFieldProps) {
  const id = `api-key-${provider.keyField}`;
  return (
    <div className="space-y-2">
      <label htmlFor={id} className="text-[13px] font-medium text-ink-700">
        {provider.keyLabel}
      </label>
      <div className="relative">
        <Input
          id={id}
          type={revealed ? "text" : "password"}
          value={value ?? ""}
          placeholder={provider.placeholder}
          autoComplete="off"
          spellCheck={false}
          onChange={(event) => onChange(event.target.value === "" ? null : event.target.value)}
          className="h-9 pr-10 text-[13px]"
        />
        <button
          type="button"
          aria-label={revealed ? "隐藏 API Key" : "显示 API Key"}
          onClick={onToggleReveal}
          className="absolute inset-y-0 right-0 flex w-10 items-center justify-center text-ink-400 hover:text-ink-600"
        >
          {revealed ? <EyeOff className="h-4 w-4" /> : <Eye className="h-4 w-4" />}
        </button>
      </div>
      <p className="text-xs text-ink-500">
        从{" "}
        <a
          href={provider.consoleUrl}
          target="_blank"
          rel="noopener noreferrer"
          className="text-highlight-600 hover:underline"
        >
          {provider.consoleName}
        </a>{" "}
        获取 API Key
      </p>
    </div>
  );
}
