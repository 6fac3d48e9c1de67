import type { ComponentType } from "react";
import { CompareScreen } from "../screens/compare/CompareScreen";
import { CompressScreen } from "../screens/compress/CompressScreen";
import { CropScreen } from "../screens/crop/CropScreen";
import { EditScreen } from "../screens/edit/EditScreen";
import { HtmlToPdfScreen } from "../screens/html-to-pdf/HtmlToPdfScreen";
import { ImagesToPdfScreen } from "../screens/images-to-pdf/ImagesToPdfScreen";
import { MergeScreen } from "../screens/merge/MergeScreen";
import { OrganizeScreen } from "../screens/organize/OrganizeScreen";
import { PageNumbersScreen } from "../screens/page-numbers/PageNumbersScreen";
import { ExtractPagesScreen, RemovePagesScreen } from "../screens/pageSelection/PageSelectionScreen";
import { PdfToImagesScreen } from "../screens/pdf-to-images/PdfToImagesScreen";
import { PdfaScreen } from "../screens/pdfa/PdfaScreen";
import { ProtectScreen } from "../screens/protect/ProtectScreen";
import { RedactScreen } from "../screens/redact/RedactScreen";
import { RepairScreen } from "../screens/repair/RepairScreen";
import { SignScreen } from "../screens/sign/SignScreen";
import { SplitScreen } from "../screens/split/SplitScreen";
import { UnlockScreen } from "../screens/unlock/UnlockScreen";
import { WatermarkScreen } from "../screens/watermark/WatermarkScreen";

// The tool screens by view id. Each gets a fresh onBack that leads home.
export type ToolScreenComponent = ComponentType<{ onBack: () => void }>;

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
  crop: CropScreen,
  pdfa: PdfaScreen,
  sign: SignScreen,
  redact: RedactScreen,
  compare: CompareScreen,
  edit: EditScreen,
};
