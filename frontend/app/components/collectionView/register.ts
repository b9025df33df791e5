import { registerTabView } from "../workspace/TabContent.tsx";

registerTabView("collection", () => import("./CollectionView.tsx"));
