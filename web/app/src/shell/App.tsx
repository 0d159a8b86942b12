import { useEvent } from "../bridge/useSubscription";
import { Toaster } from "../components/ui/toaster";
import { useAppStore } from "../store/appStore";
import { AgreementDialog } from "./AgreementDialog";
import { AppLayout } from "./AppLayout";
import { ErrorBoundary } from "./ErrorBoundary";
import { useAgreementGate } from "./useAgreementGate";
import { usePreloadSchedule } from "./usePreloadSchedule";
import { forgetFailedViews } from "./views";

export function App() {
  const activeTab = useAppStore((state) => state.activeTab);
  const setActiveTab = useAppStore((state) => state.setActiveTab);
  const gate = useAgreementGate();

  // The tray's task-queue item asks for the task view.
  useEvent(
    "navigate",
    (message) => {
      if (message.payload === "/tasks") setActiveTab("tasks");
    },
    (error) => console.error("Failed to setup listen:", error),
  );
  usePreloadSchedule();

  return (
    <>
      <ErrorBoundary onRetry={forgetFailedViews}>
        <AppLayout activeTab={activeTab} onTabChange={setActiveTab} />
        {gate.done && gate.dialogWanted && <AgreementDialog onAccepted={gate.accepted} />}
      </ErrorBoundary>
      <Toaster />
    </>
  );
}
