import type { ComponentType } from "react";
import { useLocale } from "../i18n/LocaleProvider";
import { CompareScreen } from "../screens/compare/CompareScreen";
import { HtmlToPdfScreen } from "../screens/html-to-pdf/HtmlToPdfScreen";
import { ImagesToPdfScreen } from "../screens/images-to-pdf/ImagesToPdfScreen";
import { PageNumbersScreen } from "../screens/page-numbers/PageNumbersScreen";
import { PdfToImagesScreen } from "../screens/pdf-to-images/PdfToImagesScreen";
import { PdfaScreen } from "../screens/pdfa/PdfaScreen";
import { ProtectScreen } from "../screens/protect/ProtectScreen";
import { UnlockScreen } from "../screens/unlock/UnlockScreen";
import { WatermarkScreen } from "../screens/watermark/WatermarkScreen";
import { TOOL_CARDS } from "../screens/dashboard/toolGroups";
import { NotBuiltYet } from "./NotBuiltYet";
import { CompressScreen } from "../screens/compress/CompressScreen";
import { MergeScreen } from "../screens/merge/MergeScreen";
import { OrganizeScreen } from "../screens/organize/OrganizeScreen";
import { ExtractPagesScreen, RemovePagesScreen } from "../screens/pageSelection/PageSelectionScreen";
import { RepairScreen } from "../screens/repair/RepairScreen";
import { SplitScreen } from "../screens/split/SplitScreen";

// The tool screens by view id. Each gets a fresh onBack that leads home.
export type ToolScreenComponent = ComponentType<{ onBack: () => void }>;

function notBuiltYet(viewId: string): ToolScreenComponent {
  const card = TOOL_CARDS.find((tool) => tool.id === viewId)!;
  return function Placeholder({ onBack }) {
    const { t } = useLocale();
    return <NotBuiltYet title={t(card.titleKey)} subtitle={t(card.descKey)} onBack={onBack} />;
  };
}

export const TOOL_SCREENS: Readonly<Record<string, ToolScreenComponent>> = {
  merge: MergeScreen,
  split: SplitScreen,
  compress: CompressScreen,
  "remove-pages": RemovePagesScreen,
  "extract-pages": ExtractPagesScreen,
  organize: OrganizeScreen,
  "pdf-to-images": PdfToImagesScreen,
  "images-to-pdf": ImagesToPdfScreen,
  "html-to-pdf": HtmlToPdfScreen,
  "page-numbers": PageNumbersScreen,
  watermark: WatermarkScreen,
  protect: ProtectScreen,
  unlock: UnlockScreen,
  repair: RepairScreen,
  crop: notBuiltYet("crop"),
  pdfa: PdfaScreen,
  sign: notBuiltYet("sign"),
  redact: notBuiltYet("redact"),
  compare: CompareScreen,
  edit: notBuiltYet("edit"),
};
