import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { StartPage } from "./components/StartPage";
import "./styles/global.css";

const container = document.getElementById("root");
if (container) {
  createRoot(container).render(
    <StrictMode>
      <StartPage />
    </StrictMode>,
  );
}
