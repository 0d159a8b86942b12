import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles.css";
import { useAppStore } from "./store/appStore";
import { App } from "./shell/App";
import { installDropGuard } from "./shell/dropGuard";
import { installGlobalHandlers } from "./shell/globalHandlers";
import { loadView } from "./shell/views";

// AppStore is filled from local storage while this module is evaluated, before the first render.
installGlobalHandlers();
installDropGuard();

// The shown view's module is fetched first, so the shell and the view paint as one:
// a software-painted window pays for every full repaint.
void loadView(useAppStore.getState().activeTab).then(() => {
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
});
