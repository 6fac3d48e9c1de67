# Renders every page of a PDF as a PNG of the given width into a folder and
# prints "page:width:height:path" per page, then "DONE:" and the page count.
# Arguments: PDF path, output folder, width in pixels.
import os
import sys
import fitz


def main():
    pdf_path, out_dir, width = sys.argv[1], sys.argv[2], int(sys.argv[3])
    doc = fitz.open(pdf_path)
    for i, page in enumerate(doc):
        zoom = width / page.rect.width
        pix = page.get_pixmap(matrix=fitz.Matrix(zoom, zoom), alpha=False)
        path = os.path.join(out_dir, "page_" + str(i + 1) + ".png")
        pix.save(path)
        print(str(i + 1) + ":" + str(pix.width) + ":" + str(pix.height) + ":" + path)
    print("DONE:" + str(len(doc)))
    doc.close()


main()
