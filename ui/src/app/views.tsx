import type { ComponentType } from "react";
import { useLocale } from "../i18n/LocaleProvider";
import { TOOL_CARDS } from "../screens/dashboard/toolGroups";
import { CropScreen } from "../screens/crop/CropScreen";
import { EditScreen } from "../screens/edit/EditScreen";
import { RedactScreen } from "../screens/redact/RedactScreen";
import { SignScreen } from "../screens/sign/SignScreen";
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
  "pdf-to-images": notBuiltYet("pdf-to-images"),
  "images-to-pdf": notBuiltYet("images-to-pdf"),
  "html-to-pdf": notBuiltYet("html-to-pdf"),
  "page-numbers": notBuiltYet("page-numbers"),
  watermark: notBuiltYet("watermark"),
  protect: notBuiltYet("protect"),
  unlock: notBuiltYet("unlock"),
  repair: RepairScreen,
  crop: CropScreen,
  pdfa: notBuiltYet("pdfa"),
  sign: SignScreen,
  redact: RedactScreen,
  compare: notBuiltYet("compare"),
  edit: EditScreen,
};
