import { invokeCommand } from "./bridge";

// One method per PDF command. Parameters go into the command's argument
// object unchanged; replies are the commands' result records.

export interface OutputResult {
  output_path: string;
  message: string;
}
export interface OutputPagesResult extends OutputResult {
  total_pages: number;
}
export interface SplitResult {
  output_paths: string[];
  message: string;
}
export interface ExtractPagesResult extends OutputResult {
  pages_extracted: number;
}
export interface RemovePagesResult extends OutputResult {
  pages_removed: number;
  pages_remaining: number;
}
export interface CompressResult extends OutputResult {
  original_size: number;
  compressed_size: number;
  saved_percent: number;
}
export interface RepairResult extends OutputResult {
  original_size: number;
  repaired_size: number;
  pages_recovered: number;
}
export type CropResult = OutputPagesResult;
export interface RedactResult extends OutputPagesResult {
  total_redacted: number;
  /** Attached files removed because their content held a term. */
  attachments_removed: number;
}
export interface ImagesToPdfResult extends OutputResult {
  page_count: number;
}
export interface PdfToImagesResult {
  output_paths: string[];
  page_count: number;
  message: string;
}
export interface PdfaResult extends OutputPagesResult {
  conformance_level: string;
}
export interface PageDiff {
  page: number;
  added: string[];
  removed: string[];
}
export interface CompareResult {
  total_pages_a: number;
  total_pages_b: number;
  diffs: PageDiff[];
  total_changes: number;
  message: string;
}
export interface PageThumbnail {
  page: number;
  base64: string;
  width: number;
  height: number;
}
export interface PageSize {
  width: number;
  height: number;
}
export interface PageImageRange {
  firstPage: number;
  lastPage: number;
  requestId: string;
  /** False for pages drawn ahead of the user (not on screen): they yield to the rest of the machine. */
  inView?: boolean;
}
export interface CropRect {
  x: number;
  y: number;
  width: number;
  height: number;
}
export interface PdfALevel {
  part: number;
  conformance: string;
}
export interface SignatureOptions {
  signer_name: string;
  font_style: number;
  color: string;
  font_size: number;
  page: number;
  x_percent: number;
  y_percent: number;
}

export class PdfService {
  /** Every page's image, or with `range` only the pages first..last (1-based), cancellable by its `requestId`. */
  generatePageThumbnails(filePath: string, thumbnailWidth: number, range?: PageImageRange) {
    return invokeCommand<PageThumbnail[]>("generate_page_thumbnails", { filePath, thumbnailWidth, ...range });
  }
  /** Ends the page images asked for under `requestId`; that call then rejects. */
  cancelPageThumbnails(requestId: string) {
    return invokeCommand<null>("cancel_page_thumbnails", { requestId });
  }
  getPageCount(filePath: string) {
    return invokeCommand<number>("get_page_count", { filePath });
  }
  /** The page's size in points as its page image shows it. */
  getPageSize(filePath: string, page: number) {
    return invokeCommand<PageSize>("get_page_size", { filePath, page });
  }
  mergePdfs(filePaths: string[], outputPath: string) {
    return invokeCommand<OutputPagesResult>("merge_pdfs", { filePaths, outputPath });
  }
  /** Without ranges one file per page; with ranges ([first, last] pairs, ascending) one file per range. */
  splitPdf(filePath: string, outputDir: string, ranges?: [number, number][] | null) {
    return invokeCommand<SplitResult>("split_pdf", ranges ? { filePath, outputDir, ranges } : { filePath, outputDir });
  }
  compressPdf(filePath: string, outputPath: string) {
    return invokeCommand<CompressResult>("compress_pdf", { filePath, outputPath });
  }
  removePages(filePath: string, pagesToRemove: number[], outputPath: string) {
    return invokeCommand<RemovePagesResult>("remove_pages", { filePath, pagesToRemove, outputPath });
  }
  extractPages(filePath: string, pagesToExtract: number[], outputPath: string) {
    return invokeCommand<ExtractPagesResult>("extract_pages", { filePath, pagesToExtract, outputPath });
  }
  reorderPages(filePath: string, newOrder: number[], outputPath: string) {
    return invokeCommand<OutputPagesResult>("reorder_pages", { filePath, newOrder, outputPath });
  }
  rotatePages(filePath: string, pages: number[], degrees: number, outputPath: string) {
    return invokeCommand<OutputPagesResult>("rotate_pages", { filePath, pages, degrees, outputPath });
  }
  applyPdfEdits(filePath: string, outputPath: string, annotationsJson: string) {
    return invokeCommand<OutputPagesResult>("apply_pdf_edits", { filePath, outputPath, annotationsJson });
  }
  pdfToImages(filePath: string, outputDir: string, format: string, dpi: number) {
    return invokeCommand<PdfToImagesResult>("pdf_to_images", { filePath, outputDir, format, dpi });
  }
  imagesToPdf(imagePaths: string[], outputPath: string) {
    return invokeCommand<ImagesToPdfResult>("images_to_pdf", { imagePaths, outputPath });
  }
  /**
   * The PDF goes to `outputPath` or, when a file stands there, to the first free
   * name after it ("html_output (2).pdf", ...): the reply's `output_path` says which.
   */
  htmlToPdf(source: string, outputPath: string, isUrl: boolean) {
    return invokeCommand<OutputResult>("html_to_pdf", { source, outputPath, isUrl, keepExisting: true });
  }
  addPageNumbers(
    filePath: string,
    position: string,
    formatStr: string,
    fontSize: number,
    startNumber: number,
    outputPath: string,
  ) {
    return invokeCommand<OutputPagesResult>("add_page_numbers", {
      filePath,
      position,
      formatStr,
      fontSize,
      startNumber,
      outputPath,
    });
  }
  addWatermark(filePath: string, text: string, fontSize: number, opacity: number, rotation: number, outputPath: string) {
    return invokeCommand<OutputPagesResult>("add_watermark", { filePath, text, fontSize, opacity, rotation, outputPath });
  }
  protectPdf(
    filePath: string,
    userPassword: string,
    ownerPassword: string,
    allowPrinting: boolean,
    allowCopying: boolean,
    outputPath: string,
  ) {
    return invokeCommand<OutputResult>("protect_pdf", {
      filePath,
      userPassword,
      ownerPassword,
      allowPrinting,
      allowCopying,
      outputPath,
    });
  }
  unlockPdf(filePath: string, password: string, outputPath: string) {
    return invokeCommand<OutputResult>("unlock_pdf", { filePath, password, outputPath });
  }
  repairPdf(filePath: string, outputPath: string) {
    return invokeCommand<RepairResult>("repair_pdf", { filePath, outputPath });
  }
  cropPdf(filePath: string, outputPath: string, crop: CropRect, applyTo: string) {
    return invokeCommand<CropResult>("crop_pdf", { filePath, outputPath, crop, applyTo });
  }
  convertToPdfA(filePath: string, outputPath: string, level: PdfALevel) {
    return invokeCommand<PdfaResult>("convert_to_pdfa", { filePath, outputPath, level });
  }
  signPdf(filePath: string, outputPath: string, options: SignatureOptions) {
    return invokeCommand<OutputPagesResult>("sign_pdf", { filePath, outputPath, options });
  }
  redactPdf(filePath: string, outputPath: string, searchText: string) {
    return invokeCommand<RedactResult>("redact_pdf", { filePath, outputPath, searchText });
  }
  /** Every term in one run, one after another: no file holding a term not yet redacted is ever written. */
  redactPdfTerms(filePath: string, outputPath: string, searchTexts: string[]) {
    return invokeCommand<RedactResult>("redact_pdf", { filePath, outputPath, searchTexts });
  }
  comparePdf(fileA: string, fileB: string) {
    return invokeCommand<CompareResult>("compare_pdf", { fileA, fileB });
  }
}

let pdfService: PdfService | undefined;

export function getPdfService(): PdfService {
  pdfService ??= new PdfService();
  return pdfService;
}
