// Every icon the screens draw, as SVG from one set. A glyph from a font (▾, ⚠, ↻, emoji) shows as
// an empty box on a desktop whose fonts lack it; these draw the same everywhere. Each icon is
// imported by name, so the export carries only the ones listed here.
import {
  ChevronsLeft,
  ChevronsRight,
  ArrowDown,
  ArrowLeft,
  ArrowLeftRight,
  ArrowRight,
  ArrowUpDown,
  Check,
  ChevronDown,
  ChevronLeft,
  ChevronRight,
  ChevronUp,
  Clock,
  Cloud,
  Copy,
  CornerDownRight,
  Ellipsis,
  Eye,
  Folder,
  Grid2x2,
  GripVertical,
  Hash,
  Hourglass,
  Info,
  Keyboard,
  Minus,
  OctagonX,
  Pencil,
  RefreshCw,
  Server,
  Share,
  Table2,
  ChartColumn,
  ChartLine,
  ChartPie,
  Circle,
  Square,
  Trash2,
  TriangleAlert,
  ArrowUp,
  X,
  type LucideIcon,
  type LucideProps,
} from "lucide-react";

export type IconProps = Omit<LucideProps, "ref">;

function drawn(Glyph: LucideIcon, name: string) {
  const Icon = ({ size = 14, ...props }: IconProps) => <Glyph size={size} aria-hidden focusable="false" data-icon={name} {...props} />;
  Icon.displayName = `${name}-icon`;
  return Icon;
}

export const TrashIcon = drawn(Trash2, "trash");
export const EyeIcon = drawn(Eye, "eye");
export const CopyIcon = drawn(Copy, "copy");
export const CheckIcon = drawn(Check, "check");
export const CloseIcon = drawn(X, "close");
export const ExpandedIcon = drawn(ChevronDown, "expanded");
export const CollapsedIcon = drawn(ChevronRight, "collapsed");
export const ChevronLeftIcon = drawn(ChevronLeft, "chevron-left");
export const ChevronRightIcon = drawn(ChevronRight, "chevron-right");
export const FirstPageIcon = drawn(ChevronsLeft, "first-page");
export const LastPageIcon = drawn(ChevronsRight, "last-page");
export const ChevronUpIcon = drawn(ChevronUp, "chevron-up");
export const RefreshIcon = drawn(RefreshCw, "refresh");
export const FolderIcon = drawn(Folder, "folder");
export const DragHandleIcon = drawn(GripVertical, "drag-handle");
export const WarningIcon = drawn(TriangleAlert, "warning");
export const ErrorIcon = drawn(OctagonX, "error");
export const InfoIcon = drawn(Info, "info");
export const QueuedIcon = drawn(Hourglass, "queued");
export const ActivityIcon = drawn(Clock, "activity");
export const BackIcon = drawn(ArrowLeft, "back");
export const ArrowRightIcon = drawn(ArrowRight, "arrow-right");
export const ArrowUpIcon = drawn(ArrowUp, "arrow-up");
export const ArrowDownIcon = drawn(ArrowDown, "arrow-down");
export const LayoutToggleIcon = drawn(ArrowUpDown, "layout-toggle");
export const KeyboardIcon = drawn(Keyboard, "keyboard");
export const EditIcon = drawn(Pencil, "edit");
export const SharedIcon = drawn(ArrowLeftRight, "shared");
export const CloudIcon = drawn(Cloud, "cloud");
export const LocalIcon = drawn(Server, "local");
export const MoreIcon = drawn(Ellipsis, "more");
export const ShareIcon = drawn(Share, "share");
export const ReferenceIcon = drawn(CornerDownRight, "reference");
export const DotIcon = drawn(Circle, "dot");
export const SteadyIcon = drawn(Minus, "steady");
export const TableIcon = drawn(Table2, "table");
export const BarChartIcon = drawn(ChartColumn, "bar-chart");
export const LineChartIcon = drawn(ChartLine, "line-chart");
export const PieChartIcon = drawn(ChartPie, "pie-chart");
export const NumberIcon = drawn(Hash, "number");
export const BlockIcon = drawn(Square, "block");
export const GridIcon = drawn(Grid2x2, "grid");
