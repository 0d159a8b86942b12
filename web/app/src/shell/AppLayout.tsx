import { Suspense, useState } from "react";
import { ScrollBoxContext } from "./scrollBox";
import { Sidebar } from "./Sidebar";
import { TitleBar } from "./TitleBar";
import { viewFor, viewIdOf } from "./views";

interface AppLayoutProps {
  activeTab: string;
  onTabChange: (tab: string) => void;
}

function ViewSpinner() {
  return (
    <div data-view-loading="" className="flex h-full items-center justify-center">
      <div className="h-8 w-8 animate-spin rounded-full border-b-2 border-primary" />
    </div>
  );
}

export function AppLayout({ activeTab, onTabChange }: AppLayoutProps) {
  // viewFor keeps one lazy component per view from render to render.
  const View = viewFor(activeTab);
  const [scrollBox, setScrollBox] = useState<HTMLDivElement | null>(null);
  return (
    // A flat tint behind opaque panels: nothing behind the panels is drawn again while a view scrolls.
    <div className="relative flex h-screen w-full select-none flex-col overflow-hidden bg-brand-50/60 font-sans text-foreground">
      <TitleBar />

      <div className="relative z-10 flex min-h-0 flex-1 gap-2 p-2">
        <div className="w-[72px] shrink-0 transition-[width] duration-300 ease-[cubic-bezier(0.25,0.1,0.25,1)] lg:w-[240px]">
          <Sidebar activeTab={activeTab} onTabChange={onTabChange} />
        </div>
        <main className="glass-panel relative min-w-0 flex-1 overflow-hidden rounded-2xl">
          <div ref={setScrollBox} className="h-full overflow-auto scroll-smooth">
            <div className="h-full animate-enter p-6">
              <ScrollBoxContext.Provider value={scrollBox}>
                {/* Keyed by the view: a switch unmounts the previous view at once, even before the next module arrives. */}
                <Suspense key={viewIdOf(activeTab)} fallback={<ViewSpinner />}>
                  {/* eslint-disable-next-line react-hooks/static-components -- made once per view, not per render */}
                  <View />
                </Suspense>
              </ScrollBoxContext.Provider>
            </div>
          </div>
        </main>
      </div>
      <div className="h-2 shrink-0" />
    </div>
  );
}
