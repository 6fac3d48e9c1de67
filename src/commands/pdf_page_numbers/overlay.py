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


def overlay_forms(pdf, buffer, drawing):
    """The drawn overlay pages as Form XObjects of pdf, in page order, copied
    into pdf in one go: a copy per page costs milliseconds each, seconds on a
    long document. Also returns the overlay document, which must stay open
    until pdf is saved (the forms' data is read from it then)."""
    import pikepdf

    drawing.save()
    buffer.seek(0)
    overlay = pikepdf.open(buffer)
    forms = overlay.make_indirect(pikepdf.Array([page.as_form_xobject() for page in overlay.pages]))
    return overlay, list(pdf.copy_foreign(forms))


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


def stamp(page, form, box):
    """Paints an overlay form (see overlay_forms) over a page. The form has
    resources of its own (its font names cannot replace the page's), the
    page's content is wrapped in q/Q (a transform it leaves behind cannot move
    the marks), and the form's origin is the corner of the page's box. The
    marks go into streams of their own: the page's content is neither decoded
    nor written anew."""
    import pikepdf

    own_resources(page)
    name = page.add_resource(form, pikepdf.Name.XObject)
    placement = page.calc_form_xobject_placement(
        form, name, pikepdf.Rectangle(*box), allow_shrink=True, allow_expand=True
    )
    page.contents_add(b"q\n", prepend=True)
    page.contents_add(b"Q\n" + placement)


def run(main):
    """Runs a script's main; any failure ends it with a one-line report on
    standard error and exit status 1."""
    try:
        main(sys.argv)
    except Exception as error:
        sys.stderr.write(f"{type(error).__name__}: {error}")
        sys.exit(1)
