import { Suspense } from "react";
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
  const View = viewFor(activeTab);
  return (
    <div className="relative flex h-screen w-full select-none flex-col overflow-hidden bg-background font-sans text-foreground">
      <div className="pointer-events-none fixed inset-x-0 top-0 h-[500px] bg-gradient-to-b from-blue-50/80 to-transparent" />
      <div className="pointer-events-none fixed -right-[200px] -top-[200px] h-[600px] w-[600px] rounded-full bg-purple-200/30 blur-[100px]" />
      <div className="pointer-events-none fixed bottom-0 left-0 h-[500px] w-[500px] rounded-full bg-blue-200/30 blur-[80px]" />

      <TitleBar />

      <div className="relative z-10 flex min-h-0 flex-1 gap-2 p-2">
        <div className="w-[72px] shrink-0 transition-[width] duration-300 ease-[cubic-bezier(0.25,0.1,0.25,1)] lg:w-[240px]">
          <Sidebar activeTab={activeTab} onTabChange={onTabChange} />
        </div>
        <main className="glass-panel relative min-w-0 flex-1 overflow-hidden rounded-2xl shadow-lg ring-1 ring-black/5">
          <div className="h-full overflow-auto scroll-smooth">
            <div className="h-full animate-enter p-6">
              {/* Keyed by the view: a switch unmounts the previous view at once, even before the next module arrives. */}
              <Suspense key={viewIdOf(activeTab)} fallback={<ViewSpinner />}>
                <View />
              </Suspense>
            </div>
          </div>
        </main>
      </div>
      <div className="h-2 shrink-0" />
    </div>
  );
}
