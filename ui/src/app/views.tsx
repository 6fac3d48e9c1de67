import type { ComponentType } from "react";
import { useLocale } from "../i18n/LocaleProvider";
import { TOOL_CARDS } from "../screens/dashboard/toolGroups";
import { CropScreen } from "../screens/crop/CropScreen";
import { EditScreen } from "../screens/edit/EditScreen";
import { RedactScreen } from "../screens/redact/RedactScreen";
import { SignScreen } from "../screens/sign/SignScreen";
import { NotBuiltYet } from "./NotBuiltYet";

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
  merge: notBuiltYet("merge"),
  split: notBuiltYet("split"),
  compress: notBuiltYet("compress"),
  "remove-pages": notBuiltYet("remove-pages"),
  "extract-pages": notBuiltYet("extract-pages"),
  organize: notBuiltYet("organize"),
  "pdf-to-images": notBuiltYet("pdf-to-images"),
  "images-to-pdf": notBuiltYet("images-to-pdf"),
  "html-to-pdf": notBuiltYet("html-to-pdf"),
  "page-numbers": notBuiltYet("page-numbers"),
  watermark: notBuiltYet("watermark"),
  protect: notBuiltYet("protect"),
  unlock: notBuiltYet("unlock"),
  repair: notBuiltYet("repair"),
  crop: CropScreen,
  pdfa: notBuiltYet("pdfa"),
  sign: SignScreen,
  redact: RedactScreen,
  compare: notBuiltYet("compare"),
  edit: EditScreen,
};
