import type { ReactNode } from "react";
import { Sparkles } from "../icons";
import type { AnalysisResult } from "../../bridge/wire";

const tones = {
  amber: { box: "border-amber-200 bg-amber-50/60", heading: "text-amber-800", pill: "bg-amber-100 text-amber-700" },
  blue: { box: "border-blue-200 bg-blue-50/60", heading: "text-blue-800", pill: "bg-blue-100 text-blue-700" },
  rose: { box: "border-rose-200 bg-rose-50/60", heading: "text-rose-800", pill: "bg-rose-100 text-rose-700" },
  emerald: { box: "border-emerald-200 bg-emerald-50/60", heading: "text-emerald-800", pill: "bg-emerald-100 text-emerald-700" },
  purple: { box: "border-purple-200 bg-purple-50/60", heading: "text-purple-800", pill: "bg-purple-100 text-purple-700" },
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
const Quote = ({ text }: { text: string }) => <p className="text-[13px] leading-relaxed text-zinc-800">"{text}"</p>;
const Note = ({ children }: { children: ReactNode }) => <p className="text-xs text-zinc-500">{children}</p>;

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
          <p className="text-xs text-emerald-700">行动引导: {result.ending.call_to_action}</p>
        </Section>
      )}
      {references.length > 0 && (
        <Section tone="purple" heading="参考知识">
          {references.map((reference, index) => (
            <p key={index} className="text-xs leading-relaxed text-zinc-600">
              📚 {reference.document_name}: {reference.snippet}
            </p>
          ))}
        </Section>
      )}
    </div>
  );
}
