import { useEvent } from "../bridge/useSubscription";
import { Toaster } from "../components/ui/toaster";
import { toast } from "../components/ui/useToast";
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
  // A service that could not start stays named until the person closes the notice.
  useEvent(
    "pelmora:service-port-taken",
    (message) => {
      toast({ variant: "error", title: "本地服务未启动", description: message.payload.message, duration: Infinity });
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
