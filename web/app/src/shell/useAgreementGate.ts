import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../bridge/invoke";
import { loadAgreementSheet } from "./AgreementDialog";
import { acceptanceStored, storeAcceptance } from "./agreementStorage";

export interface AgreementGate {
  done: boolean;
  dialogWanted: boolean;
  accepted: () => void;
}

// Decides once per start whether the terms dialog is needed. The page renders
// meanwhile; the dialog, when it comes, covers it.
export function useAgreementGate(): AgreementGate {
  // Acceptance this browser profile holds settles the gate before the first paint.
  const [done, setDone] = useState(acceptanceStored);
  const [dialogWanted, setDialogWanted] = useState(false);
  const started = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    if (acceptanceStored()) return;
    // The sheet may be needed: fetch it while the back end answers.
    loadAgreementSheet().catch(() => undefined);
    invoke("check_agreement_accepted")
      .then(
        (accepted) => {
          if (accepted === true) storeAcceptance();
          else setDialogWanted(true);
        },
        (error: unknown) => {
          console.error("检查协议状态失败:", error);
          if (!acceptanceStored()) setDialogWanted(true);
        },
      )
      .finally(() => setDone(true));
  }, []);

  const accepted = useCallback(() => setDialogWanted(false), []);
  return { done, dialogWanted, accepted };
}
