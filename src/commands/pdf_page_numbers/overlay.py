# Overlay stamping shared by the page-number, watermark and signature
# scripts: the program puts this text in front of each of them.
import io
import os
import sys

FONT_DIR = "/usr/share/fonts/truetype/dejavu"


def page_box(page):
    """The page's media box as (x0, y0, x1, y1) with its corners in order;
    Letter size when the page gives none."""
    box = page.obj.get("/MediaBox")
    x0, y0, x1, y1 = (0.0, 0.0, 612.0, 792.0) if box is None else [float(v) for v in box][:4]
    return min(x0, x1), min(y0, y1), max(x0, x1), max(y0, y1)


def drawing_font(text, standard, faces):
    """The standard font when its encoding holds every letter of the text;
    otherwise the first installed of the given TrueType faces, embedded, since
    a standard font shows Vietnamese letters as boxes."""
    try:
        text.encode("cp1252")
        return standard
    except UnicodeEncodeError:
        pass
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont

    for face in faces:
        path = os.path.join(FONT_DIR, face + ".ttf")
        if os.path.isfile(path):
            if face not in pdfmetrics.getRegisteredFontNames():
                pdfmetrics.registerFont(TTFont(face, path))
            return face
    return standard


def new_overlay():
    """A canvas for overlay pages, one per stamped page; a font embedded for
    the text is embedded once for all of them."""
    from reportlab.pdfgen import canvas

    buffer = io.BytesIO()
    return buffer, canvas.Canvas(buffer)


def open_overlay(buffer, drawing):
    import pikepdf

    drawing.save()
    buffer.seek(0)
    return pikepdf.open(buffer)


def own_resources(page):
    """Gives the page a resources dictionary of its own, so what is added for
    this page never lands in a dictionary that other pages share."""
    import pikepdf

    resources = page.obj.get("/Resources")
    own = pikepdf.Dictionary()
    if isinstance(resources, pikepdf.Dictionary):
        for key in resources.keys():
            own[key] = resources[key]
        xobjects = resources.get("/XObject")
        if isinstance(xobjects, pikepdf.Dictionary):
            own_xobjects = pikepdf.Dictionary()
            for key in xobjects.keys():
                own_xobjects[key] = xobjects[key]
            own["/XObject"] = own_xobjects
    page.obj["/Resources"] = own


def stamp(page, overlay_page, box):
    """Paints an overlay page over a page. The overlay becomes a Form XObject
    with resources of its own (its font names cannot replace the page's), the
    page's content is wrapped in q/Q (a transform it leaves behind cannot move
    the marks), and the overlay's origin is the corner of the page's box."""
    import pikepdf

    own_resources(page)
    page.add_overlay(overlay_page, pikepdf.Rectangle(*box))


def run(main):
    """Runs a script's main; any failure ends it with a one-line report on
    standard error and exit status 1."""
    try:
        main(sys.argv)
    except Exception as error:
        sys.stderr.write(f"{type(error).__name__}: {error}")
        sys.exit(1)
