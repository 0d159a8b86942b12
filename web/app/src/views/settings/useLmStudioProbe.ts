import { useCallback, useEffect, useState } from "react";
import { invoke } from "../../bridge/invoke";
import { LM_STUDIO } from "./providers";

export type ProbeStatus = "checking" | "running" | "stopped";

// Asks whether the local model server answers. The back end probes the address it
// holds (the one last saved), not the text in the field. Probes are not cancelled;
// each sets the status when it ends.
export function useLmStudioProbe(provider: string | undefined, address: string | undefined) {
  const [status, setStatus] = useState<ProbeStatus>("checking");

  const probe = useCallback(() => {
    setStatus("checking");
    invoke("check_lm_studio").then(
      (running) => setStatus(running === true ? "running" : "stopped"),
      () => setStatus("stopped"),
    );
  }, []);

  // After the load, on choosing the local server and on every change of the address.
  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect -- a new probe shows as checking at once; its answer comes later
    if (provider === LM_STUDIO) probe();
  }, [provider, address, probe]);

  return { status, probe };
}
