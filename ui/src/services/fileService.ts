import { invokeCommand } from "./bridge";

export class FileService {
  async showInFinder(path: string): Promise<void> {
    await invokeCommand("show_in_finder", { path });
  }
  readFileBase64(filePath: string, maxSizeMb: number) {
    return invokeCommand<string>("read_file_base64", { filePath, maxSizeMb });
  }
  /** The PDF to show inline: the file, or a copy of it with its large photos scaled down. */
  readPdfPreview(filePath: string, maxSizeMb: number) {
    return invokeCommand<string>("read_pdf_preview", { filePath, maxSizeMb });
  }
  getHomeDir() {
    return invokeCommand<string>("get_home_dir", {});
  }
}

let fileService: FileService | undefined;

export function getFileService(): FileService {
  fileService ??= new FileService();
  return fileService;
}

/** Reveals a written file; a failure only goes to the console. */
export function revealInFileManager(path: string): void {
  getFileService()
    .showInFinder(path)
    .catch((error) => console.error("Cannot open Finder:", error));
}
