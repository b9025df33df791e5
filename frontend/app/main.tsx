import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BackendConnectionBanner } from "./components/BackendConnectionBanner";
import { BackendStatusInit } from "./components/BackendStatusInit";
import { StartPage } from "./components/StartPage";
import "./styles/global.css";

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
