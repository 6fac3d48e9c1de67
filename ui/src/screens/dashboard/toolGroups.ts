import {
  ArrowUpDown,
  Crop,
  Droplets,
  EyeOff,
  FileArchive,
  FileOutput,
  FileStack,
  GitCompareArrows,
  Globe,
  Hash,
  Image,
  ImagePlus,
  Lock,
  LockOpen,
  Minimize2,
  PenLine,
  PenTool,
  Scissors,
  Trash2,
  Wrench,
  type LucideIcon,
} from "lucide-react";
import type { TextKey } from "../../i18n/tables/en";

export interface ToolCard {
  id: string;
  titleKey: TextKey;
  descKey: TextKey;
  icon: LucideIcon;
  color: string;
  bg: string;
  border: string;
}

export interface ToolGroup {
  labelKey: TextKey;
  emoji: string;
  tools: ToolCard[];
}

// The class names are written out whole so that the style sheet generator finds them.
export const TOOL_GROUPS: readonly ToolGroup[] = [
  {
    labelKey: "dash_group_organize",
    emoji: "📋",
    tools: [
      { id: "merge", titleKey: "tool_merge_title", descKey: "tool_merge_desc", icon: FileStack, color: "text-blue-400", bg: "bg-blue-500/10", border: "hover:border-blue-500/30" },
      { id: "split", titleKey: "tool_split_title", descKey: "tool_split_desc", icon: Scissors, color: "text-orange-400", bg: "bg-orange-500/10", border: "hover:border-orange-500/30" },
      { id: "compress", titleKey: "tool_compress_title", descKey: "tool_compress_desc", icon: Minimize2, color: "text-emerald-400", bg: "bg-emerald-500/10", border: "hover:border-emerald-500/30" },
      { id: "repair", titleKey: "tool_repair_title", descKey: "tool_repair_desc", icon: Wrench, color: "text-violet-400", bg: "bg-violet-500/10", border: "hover:border-violet-500/30" },
      { id: "crop", titleKey: "tool_crop_title", descKey: "tool_crop_desc", icon: Crop, color: "text-rose-400", bg: "bg-rose-500/10", border: "hover:border-rose-500/30" },
      { id: "remove-pages", titleKey: "tool_remove_title", descKey: "tool_remove_desc", icon: Trash2, color: "text-red-400", bg: "bg-red-500/10", border: "hover:border-red-500/30" },
      { id: "extract-pages", titleKey: "tool_extract_title", descKey: "tool_extract_desc", icon: FileOutput, color: "text-cyan-400", bg: "bg-cyan-500/10", border: "hover:border-cyan-500/30" },
      { id: "organize", titleKey: "tool_organize_title", descKey: "tool_organize_desc", icon: ArrowUpDown, color: "text-amber-400", bg: "bg-amber-500/10", border: "hover:border-amber-500/30" },
      { id: "edit", titleKey: "tool_edit_title", descKey: "tool_edit_desc", icon: PenLine, color: "text-pink-400", bg: "bg-pink-500/10", border: "hover:border-pink-500/30" },
    ],
  },
  {
    labelKey: "dash_group_convert",
    emoji: "🔄",
    tools: [
      { id: "pdf-to-images", titleKey: "tool_toImages_title", descKey: "tool_toImages_desc", icon: Image, color: "text-purple-400", bg: "bg-purple-500/10", border: "hover:border-purple-500/30" },
      { id: "images-to-pdf", titleKey: "tool_imgToPdf_title", descKey: "tool_imgToPdf_desc", icon: ImagePlus, color: "text-pink-400", bg: "bg-pink-500/10", border: "hover:border-pink-500/30" },
      { id: "html-to-pdf", titleKey: "tool_html_title", descKey: "tool_html_desc", icon: Globe, color: "text-teal-400", bg: "bg-teal-500/10", border: "hover:border-teal-500/30" },
      { id: "pdfa", titleKey: "tool_pdfa_title", descKey: "tool_pdfa_desc", icon: FileArchive, color: "text-amber-400", bg: "bg-amber-500/10", border: "hover:border-amber-500/30" },
      { id: "compare", titleKey: "tool_compare_title", descKey: "tool_compare_desc", icon: GitCompareArrows, color: "text-cyan-400", bg: "bg-cyan-500/10", border: "hover:border-cyan-500/30" },
    ],
  },
  {
    labelKey: "dash_group_stamp",
    emoji: "🛡️",
    tools: [
      { id: "page-numbers", titleKey: "tool_numbers_title", descKey: "tool_numbers_desc", icon: Hash, color: "text-indigo-400", bg: "bg-indigo-500/10", border: "hover:border-indigo-500/30" },
      { id: "watermark", titleKey: "tool_watermark_title", descKey: "tool_watermark_desc", icon: Droplets, color: "text-sky-400", bg: "bg-sky-500/10", border: "hover:border-sky-500/30" },
      { id: "protect", titleKey: "tool_protect_title", descKey: "tool_protect_desc", icon: Lock, color: "text-yellow-400", bg: "bg-yellow-500/10", border: "hover:border-yellow-500/30" },
      { id: "unlock", titleKey: "tool_unlock_title", descKey: "tool_unlock_desc", icon: LockOpen, color: "text-lime-400", bg: "bg-lime-500/10", border: "hover:border-lime-500/30" },
      { id: "sign", titleKey: "tool_sign_title", descKey: "tool_sign_desc", icon: PenTool, color: "text-fuchsia-400", bg: "bg-fuchsia-500/10", border: "hover:border-fuchsia-500/30" },
      { id: "redact", titleKey: "tool_redact_title", descKey: "tool_redact_desc", icon: EyeOff, color: "text-red-500", bg: "bg-red-500/10", border: "hover:border-red-500/30" },
    ],
  },
];

export const TOOL_CARDS: readonly ToolCard[] = TOOL_GROUPS.flatMap((group) => group.tools);
