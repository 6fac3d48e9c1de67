# Renders every page of a PDF to one image file and prints each file's path
# in the output folder as "PATH:" and its bytes in hexadecimal (a folder name
# may hold a line break), then "DONE:" and the page count. The images are
# written into a folder of their own inside the output folder; the program
# moves them into place once every one of them is complete.
# Arguments: PDF path, output folder, file stem, "png" or "jpeg", resolution,
# the folder to write the images into (the output folder when not given),
# the last page (0, or not given: the document's last) and how many
# processes may draw the pages at once (1 when not given).
# Runs after shared/page_limits.py and shared/page_workers.py.
import os
import sys
import fitz

JPEG_QUALITY = 90


def save_image(pix, path, fmt):
    if fmt == "jpg":
        # Pixmap.save has no JPEG quality on older PyMuPDF and writes PNG
        # data whatever the name says; Pillow writes real JPEG.
        pix.pil_save(path, format="JPEG", quality=JPEG_QUALITY)
    else:
        pix.save(path, output="png")


def main():
    pdf_path, out_dir, stem, fmt_word, resolution = sys.argv[1:6]
    staging = sys.argv[6] if len(sys.argv) > 6 else out_dir
    last = int(sys.argv[7]) if len(sys.argv) > 7 else 0
    workers = int(sys.argv[8]) if len(sys.argv) > 8 else 1
    scale = int(resolution) / 72.0
    matrix = fitz.Matrix(scale, scale)
    ext = "png" if fmt_word == "png" else "jpg"

    def draw(doc, number):
        pix = doc[number - 1].get_pixmap(matrix=matrix, alpha=False)
        name = stem + "_page_" + str(number) + "." + ext
        save_image(pix, os.path.join(staging, name), ext)
        print("PATH:" + os.fsencode(os.path.join(out_dir, name)).hex())

    draw_pages(lambda: fitz.open(pdf_path), 1, last, workers, draw)


main()
