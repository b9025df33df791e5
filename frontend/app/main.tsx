import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BackendConnectionBanner } from "./components/BackendConnectionBanner";
import { BackendStatusInit } from "./components/BackendStatusInit";
import { StartPage } from "./components/StartPage";
import "./styles/global.css";

if (__TARNWICK_TEST_HOOKS__) {
  void import("./testing/windowHooks.ts").then((hooks) => hooks.installTestHooks());
}

const container = document.getElementById("root");
if (container) {
  createRoot(container).render(
    <StrictMode>
      <BackendStatusInit />
      <StartPage />
      <BackendConnectionBanner />
    </StrictMode>,
  );
}
