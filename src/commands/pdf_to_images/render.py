# Renders every page of a PDF to one image file in a folder and prints each
# file's path as "PATH:" and its bytes in hexadecimal (a folder name may hold
# a line break), then "DONE:" and the page count.
# Arguments: PDF path, output folder, file stem, "png" or "jpeg", resolution,
# and a folder inside the output folder for the images being written (the
# output folder when not given).
import os
import sys
import tempfile
import fitz

JPEG_QUALITY = 90


def save_image(pix, path, fmt, staging):
    # Each image appears under its name only once complete: written to a
    # temporary file beside it, then renamed over any older file.
    fd, temp = tempfile.mkstemp(dir=staging,
                                prefix="." + os.path.basename(path) + ".", suffix=".tmp")
    os.close(fd)
    try:
        if fmt == "jpg":
            # Pixmap.save has no JPEG quality on older PyMuPDF and writes PNG
            # data whatever the name says; Pillow writes real JPEG.
            pix.pil_save(temp, format="JPEG", quality=JPEG_QUALITY)
        else:
            pix.save(temp, output="png")
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(temp, 0o666 & ~umask)
        os.replace(temp, path)
    except BaseException:
        try:
            os.remove(temp)
        except OSError:
            pass
        raise


def main():
    pdf_path, out_dir, stem, fmt_word, resolution = sys.argv[1:6]
    staging = sys.argv[6] if len(sys.argv) > 6 else out_dir
    scale = int(resolution) / 72.0
    matrix = fitz.Matrix(scale, scale)
    ext = "png" if fmt_word == "png" else "jpg"
    doc = fitz.open(pdf_path)
    for i, page in enumerate(doc):
        pix = page.get_pixmap(matrix=matrix, alpha=False)
        path = os.path.join(out_dir, stem + "_page_" + str(i + 1) + "." + ext)
        save_image(pix, path, ext, staging)
        print("PATH:" + os.fsencode(path).hex(), flush=True)
    print("DONE:" + str(len(doc)))
    doc.close()


main()
