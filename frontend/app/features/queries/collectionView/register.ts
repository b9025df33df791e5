import { registerTabView } from "../../../state/tabViews.ts";

registerTabView("collection", () => import("./CollectionView.tsx"));
