import { registerTabView } from "../../workspace/layout/TabContent.tsx";

registerTabView("collection", () => import("./CollectionView.tsx"));
