import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles.css";
import "./store/appStore";
import { App } from "./shell/App";
import { installDropGuard } from "./shell/dropGuard";
import { installGlobalHandlers } from "./shell/globalHandlers";

// AppStore is filled from local storage while this module is evaluated, before the first render.
installGlobalHandlers();
installDropGuard();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
