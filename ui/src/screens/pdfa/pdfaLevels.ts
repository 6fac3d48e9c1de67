import type { PdfALevel } from "../../services/pdfService";

export interface PdfaLevelOption extends PdfALevel {
  label: string;
  desc: string;
}

export const PDFA_LEVEL_OPTIONS: readonly PdfaLevelOption[] = [
  { label: "PDF/A-1b", part: 1, conformance: "B", desc: "PDF 1.4. Basic conformance — visual appearance preservation." },
  { label: "PDF/A-1a", part: 1, conformance: "A", desc: "PDF 1.4. Accessible conformance — structure and text extraction." },
  {
    label: "PDF/A-2b",
    part: 2,
    conformance: "B",
    desc: "PDF 1.7 (ISO 32000-1). Basic conformance + JPEG 2000, transparency, layers.",
  },
  { label: "PDF/A-2u", part: 2, conformance: "U", desc: "PDF 1.7. Unicode text mapping for reliable text extraction." },
  { label: "PDF/A-2a", part: 2, conformance: "A", desc: "PDF 1.7. Full accessible conformance with tagged structure." },
  { label: "PDF/A-3b", part: 3, conformance: "B", desc: "PDF 1.7. Basic + allows embedding any file format as attachment." },
  { label: "PDF/A-3u", part: 3, conformance: "U", desc: "PDF 1.7. Unicode mapping + file attachment support." },
  { label: "PDF/A-3a", part: 3, conformance: "A", desc: "PDF 1.7. Full accessible conformance + file attachments." },
];

/** PDF/A-2b. */
export const DEFAULT_LEVEL_INDEX = 2;

/** What the command receives for a level: its part and conformance letter only. */
export function levelArgument(index: number): PdfALevel {
  const { part, conformance } = PDFA_LEVEL_OPTIONS[index];
  return { part, conformance };
}
