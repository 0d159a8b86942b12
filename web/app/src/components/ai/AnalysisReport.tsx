import type { ReactNode } from "react";
import { Sparkles } from "../icons";
import type { AnalysisResult } from "../../bridge/wire";

// Keyed by the names the report gives its sections (`data-section`).
const tones = {
  amber: { box: "border-warning-200 bg-warning-50/60", heading: "text-warning-800", pill: "bg-warning-100 text-warning-700" },
  blue: { box: "border-brand-200 bg-brand-50/60", heading: "text-brand-800", pill: "bg-brand-100 text-brand-700" },
  rose: { box: "border-signal-200 bg-signal-50/60", heading: "text-signal-800", pill: "bg-signal-100 text-signal-700" },
  emerald: { box: "border-success-200 bg-success-50/60", heading: "text-success-800", pill: "bg-success-100 text-success-700" },
  purple: { box: "border-highlight-200 bg-highlight-50/60", heading: "text-highlight-800", pill: "bg-highlight-100 text-highlight-700" },
};

type Tone = keyof typeof tones;

function Section({ tone, heading, pill, children }: { tone: Tone; heading: ReactNode; pill?: string; children: ReactNode }) {
  const look = tones[tone];
  return (
    <section data-section={tone} className={`rounded-xl border p-4 ${look.box}`}>
      <h4 className={`mb-2 flex items-center gap-2 text-[13px] font-semibold ${look.heading}`}>
        {heading}
        {pill !== undefined && <span className={`rounded-full px-2 py-0.5 text-[11px] font-medium ${look.pill}`}>{pill}</span>}
      </h4>
      <div className="space-y-2">{children}</div>
    </section>
  );
}

// Script texts stand between straight double quotes, unchanged.
const Quote = ({ text }: { text: string }) => <p className="text-[13px] leading-relaxed text-ink-800">"{text}"</p>;
const Note = ({ children }: { children: ReactNode }) => <p className="text-xs text-ink-500">{children}</p>;

// One section per part the analysis holds, in a fixed order; absent parts are left out.
export function AnalysisReport({ result }: { result: AnalysisResult }) {
  const buildup = result.buildup ?? [];
  const references = result.references ?? [];
  return (
    <div className="space-y-3">
      {result.hook && (
        <Section
          tone="amber"
          heading={
            <>
              <Sparkles className="h-4 w-4" />
              开头钩子
            </>
          }
          pill={result.hook.technique}
        >
          <Quote text={result.hook.text} />
          <Note>{result.hook.effectiveness}</Note>
        </Section>
      )}
      {buildup.length > 0 && (
        <Section tone="blue" heading="内容铺垫">
          {buildup.map((item, index) => (
            <div key={index}>
              <Quote text={item.text} />
              <Note>→ {item.purpose}</Note>
            </div>
          ))}
        </Section>
      )}
      {result.climax && (
        <Section tone="rose" heading="高潮/包袱" pill={result.climax.technique}>
          <Quote text={result.climax.text} />
        </Section>
      )}
      {result.ending && (
        <Section tone="emerald" heading="结尾引导">
          <Quote text={result.ending.text} />
          <p className="text-xs text-success-700">行动引导: {result.ending.call_to_action}</p>
        </Section>
      )}
      {references.length > 0 && (
        <Section tone="purple" heading="参考知识">
          {references.map((reference, index) => (
            <p key={index} className="text-xs leading-relaxed text-ink-600">
              📚 {reference.document_name}: {reference.snippet}
            </p>
          ))}
        </Section>
      )}
    </div>
  );
}
