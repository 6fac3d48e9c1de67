# A helper that draws page images for as long as the program keeps it, so
# that a page costs its drawing alone, not an interpreter's start and a
# document's opening. Runs after shared/page_limits.py.
#
# Requests, one per line on standard input: "x" and the PDF path's bytes in
# hexadecimal, the page number (from 1) and the image's width in pixels.
# Each is answered on standard output, in order, by one line and its data:
#   IMG page width height document-pages png-bytes   then the PNG's bytes
#   NOPAGE document-pages                             the page is past the end
#   ERR message-in-hexadecimal [fatal]                the page failed; after a
#                                                     fatal one the helper ends
# Nothing else may reach standard output (libraries print there), so the
# answers go to a copy of it and the descriptor itself points nowhere.
import io
import os
import sys

import fitz
from PIL import Image

_answers = os.fdopen(os.dup(1), "wb")
os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
sys.stdout = open(os.devnull, "w")

# The documents asked for last (the grid's and the editor's, or both files of
# a comparison), each with what identified its file when it was opened: a
# file replaced since (a tool's output saved over it) is opened again.
_KEPT_DOCUMENTS = 2
_documents = {}


def document(path):
    status = os.stat(path)
    identity = (status.st_dev, status.st_ino, status.st_size, status.st_mtime_ns)
    kept = _documents.pop(path, None)
    if kept is not None and kept[0] == identity:
        _documents[path] = kept
        return kept[1]
    if kept is not None:
        kept[1].close()
    doc = fitz.open(path)
    while len(_documents) >= _KEPT_DOCUMENTS:
        _documents.pop(next(iter(_documents)))[1].close()
    _documents[path] = (identity, doc)
    return doc


# Pillow holds a copy of the pixels, four bytes each: past this many, a very
# tall page keeps MuPDF's own writer, within the helper's memory bound.
_FILTERED_PNG_MAX_PIXELS = 16_000_000


def png_bytes(pix):
    """The pixmap as PNG. MuPDF writes the rows unfiltered, which leaves a
    photo's page nearly as large as its pixels (10 MB at 1600 pixels wide);
    Pillow's filtered rows at its quickest level take as long and come out
    about 40 % smaller, and every later step (Base64, the reply, the page's
    decoding) costs in proportion to the bytes."""
    if pix.n != 3 or pix.alpha or pix.width * pix.height > _FILTERED_PNG_MAX_PIXELS:
        return pix.tobytes("png")
    image = Image.frombuffer("RGB", (pix.width, pix.height), pix.samples, "raw", "RGB", pix.stride, 1)
    out = io.BytesIO()
    image.save(out, format="PNG", compress_level=1)
    return out.getvalue()


def answer(number, width, path):
    doc = document(path)
    if number > len(doc):
        return "NOPAGE %d\n" % len(doc), b""
    with page_limits(number):
        page = doc[number - 1]
        zoom = width / page.rect.width
        pix = page.get_pixmap(matrix=fitz.Matrix(zoom, zoom), alpha=False)
        data = png_bytes(pix)
        return "IMG %d %d %d %d %d\n" % (number, pix.width, pix.height, len(doc), len(data)), data


def main():
    for line in sys.stdin.buffer:
        fields = line.split()
        if len(fields) != 3:
            continue
        path = os.fsdecode(bytes.fromhex(fields[0][1:].decode()))
        fatal = False
        try:
            header, data = answer(int(fields[1]), int(fields[2]), path)
        except Exception as error:
            # Memory refused once may leave MuPDF in a poor state: a fresh
            # helper takes the next page.
            fatal = isinstance(error, MemoryError)
            text = "%s: %s" % (type(error).__name__, error)
            header, data = "ERR %s%s\n" % (text.encode("utf-8", "replace").hex(), " fatal" if fatal else ""), b""
        _answers.write(header.encode() + data)
        _answers.flush()
        if fatal:
            sys.exit(1)


main()
