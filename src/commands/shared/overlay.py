# Overlay stamping shared by the page-number, watermark and signature
# scripts: the program puts this text in front of each of them.
import io
import os
import sys

DEJAVU_DIR = "/usr/share/fonts/truetype/dejavu"
FREEFONT_DIR = "/usr/share/fonts/truetype/freefont"


def open_document(path):
    """The document to stamp, read with MuPDF, which reads objects as they are
    needed: the whole of a long document held as objects would cost several
    times its size in memory."""
    import fitz

    doc = fitz.open(path)
    if doc.needs_pass:
        raise ValueError("the document is encrypted")
    if not doc.is_pdf:
        raise ValueError("not a PDF document")
    return doc


def require_pages(doc):
    """MuPDF makes a file it cannot repair into one without pages: saving it
    would fail blaming the page count, not the file."""
    if doc.page_count == 0:
        raise ValueError("File PDF không có trang nào đọc được (file hỏng hoặc cây trang không hợp lệ)")


def visible_box(page):
    """The part of the page a reader shows, in PDF coordinates (x0, y0, x1,
    y1), corners in order: the crop box clipped to the media box, or the
    media box (inherited where the page has none; Letter size when no page
    gives one)."""
    media = page.mediabox
    media = (min(media.x0, media.x1), min(media.y0, media.y1), max(media.x0, media.x1), max(media.y0, media.y1))
    # MuPDF gives the crop box with y counted down from the media box's top.
    crop = page.cropbox
    top = media[3]
    box = (max(crop.x0, media[0]), max(top - crop.y1, media[1]), min(crop.x1, media[2]), min(top - crop.y0, media[3]))
    return box if box[2] > box[0] and box[3] > box[1] else media


def shown_page(page):
    """The visible box, and the width and height of the page as a reader
    shows it (turned by the page's rotation): marks are drawn on an overlay
    of that size, in the reader's upright coordinates."""
    box = visible_box(page)
    width, height = box[2] - box[0], box[3] - box[1]
    if page.rotation % 180:
        width, height = height, width
    return box, width, height


def dejavu(face):
    return os.path.join(DEJAVU_DIR, face + ".ttf")


def freefont(face):
    return os.path.join(FREEFONT_DIR, face + ".ttf")


# Faces read for their glyph lists, by path: page numbers ask once a page.
LOADED_FACES = {}


def missing_letters(path, text):
    """How many letters of the text the face at the path has no glyph for."""
    import fitz

    font = LOADED_FACES.get(path)
    if font is None:
        font = LOADED_FACES[path] = fitz.Font(fontfile=path)
    return sum(1 for letter in set(text) if not letter.isspace() and not font.has_glyph(ord(letter)))


def drawing_font(text, standard, faces):
    """The standard font when its encoding holds every letter of the text
    (a standard font shows other letters, Vietnamese ones among them, as
    boxes); otherwise the first installed TrueType face of the list (file
    paths) that has a glyph for every letter, embedded, or failing that the
    one that lacks the fewest."""
    try:
        text.encode("cp1252")
        return standard
    except UnicodeEncodeError:
        pass
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont

    best, fewest = None, None
    for path in faces:
        if not os.path.isfile(path):
            continue
        missing = missing_letters(path, text)
        if fewest is None or missing < fewest:
            best, fewest = path, missing
        if missing == 0:
            break
    if best is None:
        return standard
    name = os.path.splitext(os.path.basename(best))[0]
    if name not in pdfmetrics.getRegisteredFontNames():
        pdfmetrics.registerFont(TTFont(name, best))
    return name


def new_overlay():
    """A canvas for overlay pages, one per stamped page; a font embedded for
    the text is embedded once for all of them."""
    from reportlab.pdfgen import canvas

    buffer = io.BytesIO()
    return buffer, canvas.Canvas(buffer)


def finish_overlay(buffer, drawing):
    """The drawn overlay pages as a document of their own."""
    import fitz

    drawing.save()
    return fitz.open("pdf", buffer.getvalue())


# How many parents up a page's inherited resources are looked for; a real
# page tree is a few levels deep.
MAX_PARENTS = 1000


def xref_of(value):
    return int(value.split()[0])


def own_resources(doc, page):
    """Gives the page a resources dictionary of its own, with an /XObject
    dictionary of its own, so what is added for this page never lands in a
    dictionary that other pages share (an inherited or shared one is copied
    into the page)."""
    node = page.xref
    kind, value = doc.xref_get_key(node, "Resources")
    for _ in range(MAX_PARENTS):
        if kind != "null":
            break
        parent_kind, parent = doc.xref_get_key(node, "Parent")
        if parent_kind != "xref":
            break
        node = xref_of(parent)
        kind, value = doc.xref_get_key(node, "Resources")
    if kind == "xref":
        value = doc.xref_object(xref_of(value), compressed=True)
    elif kind != "dict":
        value = "<<>>"
    doc.xref_set_key(page.xref, "Resources", value)
    kind, value = doc.xref_get_key(page.xref, "Resources/XObject")
    if kind == "xref":
        doc.xref_set_key(page.xref, "Resources/XObject", doc.xref_object(xref_of(value), compressed=True))


# The two streams that wrap every stamped page's content in q ... Q, made
# once for each document.
STATE_STREAMS = {}


def state_streams(doc):
    if id(doc) not in STATE_STREAMS:
        streams = []
        for data in (b"q\n", b"\nQ\n"):
            xref = doc.get_new_xref()
            doc.update_object(xref, "<<>>")
            doc.update_stream(xref, data, compress=False)
            streams.append(xref)
        STATE_STREAMS[id(doc)] = streams
    return STATE_STREAMS[id(doc)]


def wrap_contents(doc, page):
    """Puts the page's content between q and Q, so that a transform or colour
    it leaves behind cannot move or hide the marks drawn after it; the content
    itself is not read (MuPDF's own wrapping reads all of it to see whether it
    is needed)."""
    save, restore = state_streams(doc)
    kind, value = doc.xref_get_key(page.xref, "Contents")
    if kind == "xref" and not doc.xref_is_stream(xref_of(value)):
        kind, value = "array", doc.xref_object(xref_of(value), compressed=True)
    if kind == "array":
        items = value.strip()[1:-1]
    elif kind == "xref":
        items = value
    else:
        items = ""
    doc.xref_set_key(page.xref, "Contents", "[%d 0 R %s %d 0 R]" % (save, items, restore))


def stamp(doc, page, overlay, overlay_page, box):
    """Paints a page of the overlay over a page as a Form XObject with
    resources of its own (its font names cannot replace the page's); the
    page's content is wrapped in q/Q (a transform it leaves behind cannot move
    the marks). The overlay, drawn upright at the size the page is shown,
    is turned with the page and laid exactly on its visible box, so its marks
    show where they were drawn, at their size in points. The marks go into
    streams of their own: the page's content is neither decoded nor written
    anew."""
    import fitz

    own_resources(doc, page)
    wrap_contents(doc, page)
    # show_pdf_page maps its target back through the inverse of the page's
    # own matrix: given the box through that matrix, the overlay lands on the
    # box in PDF coordinates (for a turned page with an offset crop box that
    # matrix is not the one readers use, so no other rectangle would do).
    target = fitz.Rect(*box) * page.transformation_matrix
    page.show_pdf_page(target, overlay, overlay_page, keep_proportion=False, rotate=page.rotation)


def save_document(doc, target):
    """Saves without the objects nothing uses any more; deflate compresses
    only the streams that were stored uncompressed.

    Level 2 also renumbers the objects, which writes every one with
    generation 0. Below it, MuPDF writes a page that was read from an object
    stream and then changed with xref_set_key under its index in that stream
    as its generation, while every reference to it still says 0: strict
    readers then find no page at all. Levels 3 and 4 would merge duplicate
    objects too, which takes minutes on a long document."""
    doc.save(target, garbage=2, deflate=True)

