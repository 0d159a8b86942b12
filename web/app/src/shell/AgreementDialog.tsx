import { useEffect, useState, type ComponentType } from "react";
import { invoke } from "../bridge/invoke";
import { storeAcceptance } from "./agreementStorage";

export const DIALOG_DELAY = 100;
export const DIALOG_EXIT = 300;

// The sheet and the dialog primitive it stands on are fetched only when needed;
// the gate asks for them as soon as it has to ask the back end.
export const loadAgreementSheet = () => import("./AgreementSheet");
type Sheet = ComponentType<{ shown: boolean; onAccept: () => void; onRefuse: () => void }>;

// The terms of use over the whole window: appears 100 ms after it is mounted and
// leaves 300 ms after either button.
export function AgreementDialog({ onAccepted }: { onAccepted: () => void }) {
  const [present, setPresent] = useState(false);
  const [shown, setShown] = useState(false);
  const [closing, setClosing] = useState(false);
  // Held in state rather than shown through Suspense, whose reveal waits on a timer.
  const [AgreementSheet, setSheet] = useState<Sheet | null>(null);
  const [loadFailure, setLoadFailure] = useState<{ error: unknown } | null>(null);

  useEffect(() => {
    let mounted = true;
    loadAgreementSheet().then(
      (module) => {
        if (mounted) setSheet(() => module.AgreementSheet);
      },
      (error: unknown) => {
        if (mounted) setLoadFailure({ error });
      },
    );
    return () => {
      mounted = false;
    };
  }, []);

  useEffect(() => {
    const timer = setTimeout(() => {
      setPresent(true);
      setShown(true);
    }, DIALOG_DELAY);
    return () => clearTimeout(timer);
  }, []);

  const accept = async () => {
    if (closing) return;
    setClosing(true);
    try {
      await invoke("save_agreement_accepted");
    } catch (error) {
      console.error("保存协议状态失败:", error);
    }
    storeAcceptance();
    setShown(false);
    setTimeout(() => {
      setPresent(false);
      onAccepted();
    }, DIALOG_EXIT);
  };

  const refuse = () => {
    if (closing) return;
    setClosing(true);
    setShown(false);
    setTimeout(() => {
      invoke("exit_app").catch(() => window.close());
    }, DIALOG_EXIT);
  };

  // A sheet that cannot be fetched fails like a view that cannot: the error panel shows.
  if (loadFailure) throw loadFailure.error;
  if (!present || !AgreementSheet) return null;
  return <AgreementSheet shown={shown} onAccept={() => void accept()} onRefuse={refuse} />;
}
