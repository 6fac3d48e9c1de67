# Renders pages of a PDF as PNGs of the given width into a folder and prints
# "page:width:height:path" per page, then "DONE:" and the page count.
# Arguments: PDF path, output folder, width in pixels, the first page (from 1)
# and the last (0: the document's last page), and how many processes may draw
# them at once. Runs after shared/page_limits.py and shared/page_workers.py.
import os
import sys
import fitz


def main():
    pdf_path, out_dir, width = sys.argv[1], sys.argv[2], int(sys.argv[3])
    first, last, workers = int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])

    def draw(doc, number):
        page = doc[number - 1]
        zoom = width / page.rect.width
        pix = page.get_pixmap(matrix=fitz.Matrix(zoom, zoom), alpha=False)
        path = os.path.join(out_dir, "page_" + str(number) + ".png")
        pix.save(path)
        print(str(number) + ":" + str(pix.width) + ":" + str(pix.height) + ":" + path)

    draw_pages(lambda: fitz.open(pdf_path), first, last, workers, draw)


main()
