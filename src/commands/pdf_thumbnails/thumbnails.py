# Renders pages of a PDF as PNGs of the given width into a folder and prints
# "page:width:height:path" per page, then "DONE:" and the page count.
# Arguments: PDF path, output folder, width in pixels, then the pages: the
# first (from 1) and the last (0: the document's last page), and this
# script's share of them: the number of scripts sharing them, this one's
# index (from 0) and their block size (pages_of_share).
# Runs after shared/page_limits.py.
import os
import sys
import fitz


def main():
    pdf_path, out_dir, width = sys.argv[1], sys.argv[2], int(sys.argv[3])
    first, last = int(sys.argv[4]), int(sys.argv[5])
    scripts, share, block = int(sys.argv[6]), int(sys.argv[7]), int(sys.argv[8])
    doc = fitz.open(pdf_path)
    last = len(doc) if last == 0 else min(last, len(doc))
    for number in pages_of_share(first, last, scripts, share, block):
        with page_limits(number):
            page = doc[number - 1]
            zoom = width / page.rect.width
            pix = page.get_pixmap(matrix=fitz.Matrix(zoom, zoom), alpha=False)
            path = os.path.join(out_dir, "page_" + str(number) + ".png")
            pix.save(path)
            print(str(number) + ":" + str(pix.width) + ":" + str(pix.height) + ":" + path)
            del pix
    print("DONE:" + str(len(doc)))
    doc.close()


main()
