# Draws the page editor's texts and freehand strokes onto a copy of a PDF.
#
# Arguments: input path, output path. The annotation list (a JSON array)
# arrives on standard input: long strokes make it too large for one
# command-line argument.
#
# Prints "OK:<page count>" once the output is saved; any failure ends with
# Python's error report on standard error and no status line.

import json
import math
import os
import sys
from io import BytesIO

import pikepdf
from reportlab.lib.colors import HexColor
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

STANDARD_FONTS = {
    "Helvetica": ("Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"),
    "Times": ("Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"),
    "Courier": ("Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"),
}

# The standard fonts only cover Western European letters; a text beyond
# them (Vietnamese, for one) is drawn with the DejaVu face of the nearest
# style, embedded.
DEJAVU_DIR = "/usr/share/fonts/truetype/dejavu"
DEJAVU_FONTS = {
    "Helvetica": ("DejaVuSans", "DejaVuSans-Bold", "DejaVuSans-Oblique", "DejaVuSans-BoldOblique"),
    "Times": ("DejaVuSerif", "DejaVuSerif-Bold", "DejaVuSerif-Italic", "DejaVuSerif-BoldItalic"),
    "Courier": ("DejaVuSansMono", "DejaVuSansMono-Bold", "DejaVuSansMono-Oblique", "DejaVuSansMono-BoldOblique"),
}

INHERITABLE_LOOKUP_LIMIT = 64

# The largest size or coordinate (in points) drawn into the file: the largest
# real number every PDF reader must accept. A drawing point of NaN, infinity
# or a number past this would be written as "nan", "inf" or a number no
# reader takes.
LARGEST_PDF_NUMBER = 32767.0


def drawn(value):
    """A number as it is written into the page, refused when it is not finite
    or beyond what a PDF can hold."""
    number = float(value)
    if not math.isfinite(number) or abs(number) > LARGEST_PDF_NUMBER:
        raise ValueError("number out of range: %r" % (value,))
    return number


def refuse_constant(name):
    raise ValueError("not a number: %s" % name)


def style_index(family, bold, italic):
    if family not in STANDARD_FONTS:
        return 0  # an unknown family is plain Helvetica, whatever its toggles
    return (2 if italic else 0) + (1 if bold else 0)


def shows_in_standard_font(text):
    try:
        text.encode("cp1252")
        return True
    except UnicodeEncodeError:
        return False


def font_for(family, bold, italic, text):
    index = style_index(family, bold, italic)
    family = family if family in STANDARD_FONTS else "Helvetica"
    if shows_in_standard_font(text):
        return STANDARD_FONTS[family][index]
    name = DEJAVU_FONTS[family][index]
    if name not in pdfmetrics.getRegisteredFontNames():
        path = os.path.join(DEJAVU_DIR, name + ".ttf")
        if not os.path.exists(path):
            return STANDARD_FONTS[family][index]
        pdfmetrics.registerFont(TTFont(name, path))
    return name


def colour(value):
    try:
        return HexColor(value)
    except Exception:
        return HexColor("#000000")


def inherited(page_dict, key):
    node = page_dict
    for _ in range(INHERITABLE_LOOKUP_LIMIT):
        if not isinstance(node, pikepdf.Dictionary):
            return None
        if key in node:
            return node[key]
        node = node.get("/Parent")
    return None


def read_box(value):
    if not isinstance(value, pikepdf.Array):
        return None
    numbers = []
    for item in value:
        try:
            numbers.append(float(item))
        except (TypeError, ValueError):
            pass
    if len(numbers) != 4:
        return None
    x0, y0, x1, y1 = numbers
    return min(x0, x1), min(y0, y1), max(x0, x1), max(y0, y1)


def visible_box(page_dict):
    """The part of the page a viewer shows, which the editor's page image
    was made of: the crop box clipped to the media box."""
    media = read_box(inherited(page_dict, "/MediaBox")) or (0.0, 0.0, 612.0, 792.0)
    crop = read_box(inherited(page_dict, "/CropBox"))
    if crop is None:
        return media
    box = (max(crop[0], media[0]), max(crop[1], media[1]), min(crop[2], media[2]), min(crop[3], media[3]))
    return box if box[2] > box[0] and box[3] > box[1] else media


def quarter_turns(page_dict):
    rotate = inherited(page_dict, "/Rotate")
    try:
        degrees = int(rotate) % 360 if rotate is not None else 0
    except (TypeError, ValueError):
        return 0
    return degrees // 90 if degrees % 90 == 0 else 0


def page_index(annotation):
    index = annotation.get("page", 0)
    if isinstance(index, float) and index.is_integer():
        index = int(index)
    if isinstance(index, bool) or not isinstance(index, int):
        raise ValueError("page must be a whole number: %r" % (index,))
    return index


def draw_text(c, a, sx, sy, ph):
    size = drawn(float(a.get("fontSize", 16)) * sx)
    text = a.get("text", "")
    text = "" if text is None else str(text)
    font = font_for(a.get("fontFamily", "Helvetica"), a.get("bold", False), a.get("italic", False), text)
    x = drawn(float(a.get("x", 0)) * sx)
    top = drawn(ph - float(a.get("y", 0)) * sy)
    c.setFillColor(colour(a.get("color", "#000000")))
    c.setFont(font, size)
    for i, line in enumerate(text.split("\n")):
        # As the editor shows it: the first baseline one font size below
        # the box's top, lines 1.2 sizes apart.
        baseline = drawn(top - size - i * size * 1.2)
        c.drawString(x, baseline, line)
        if a.get("underline", False):
            width = pdfmetrics.stringWidth(line, font, size)
            c.setStrokeColor(colour(a.get("color", "#000000")))
            c.setLineWidth(max(1.0, size / 12.0))
            c.line(x, baseline - 2, x + width, baseline - 2)


def draw_stroke(c, a, sx, sy, ph):
    c.setStrokeColor(colour(a.get("color", "#000000")))
    c.setLineWidth(drawn(float(a.get("lineWidth", 2)) * sx))
    c.setLineCap(1)
    c.setLineJoin(1)
    points = a.get("paths", [])
    if len(points) < 2:
        return
    path = c.beginPath()
    path.moveTo(drawn(points[0]["x"] * sx), drawn(ph - points[0]["y"] * sy))
    for point in points[1:]:
        path.lineTo(drawn(point["x"] * sx), drawn(ph - point["y"] * sy))
    c.drawPath(path, stroke=1, fill=0)


def overlay_for(annotations, pw, ph):
    """One page of the size the page is shown at, with the annotations drawn
    in the editor's coordinates scaled to points."""
    first = annotations[0]
    sx = pw / float(first.get("renderWidth", pw))
    sy = ph / float(first.get("renderHeight", ph))
    buffer = BytesIO()
    c = canvas.Canvas(buffer, pagesize=(pw, ph))
    for a in annotations:
        kind = a.get("type", "text")
        if kind == "text":
            draw_text(c, a, sx, sy, ph)
        elif kind == "drawing":
            draw_stroke(c, a, sx, sy, ph)
    c.save()
    buffer.seek(0)
    return pikepdf.open(buffer)


def stamp(pdf, page, overlay):
    """Draws the overlay's page over the page as a form of its own: its
    fonts cannot clash with the page's, the page's content is wrapped in
    q/Q so that a transform it leaves behind does not move the overlay, and
    the form is fitted to the visible box, turned with the page so that it
    reads upright as shown."""
    box = visible_box(page.obj)
    form = pdf.copy_foreign(overlay.pages[0].as_form_xobject())
    name = page.add_resource(form, pikepdf.Name.XObject, prefix="Zv")
    placement = page.calc_form_xobject_placement(
        form, name, pikepdf.Rectangle(*box), allow_shrink=True, allow_expand=True
    )
    page.contents_add(b"q\n", prepend=True)
    page.contents_add(b"Q\n" + placement)


def main():
    input_path, output_path = sys.argv[1], sys.argv[2]
    annotations = json.loads(sys.stdin.buffer.read(), parse_constant=refuse_constant)
    if not isinstance(annotations, list) or not all(isinstance(a, dict) for a in annotations):
        raise ValueError("the annotations must be a JSON array of objects")

    pdf = pikepdf.open(input_path)
    total = len(pdf.pages)

    groups = {}
    for a in annotations:
        groups.setdefault(page_index(a), []).append(a)

    overlays = []  # kept open until the save copies their data
    for index, group in groups.items():
        if index < 0 or index >= total:
            continue
        page = pdf.pages[index]
        x0, y0, x1, y1 = visible_box(page.obj)
        pw, ph = x1 - x0, y1 - y0
        if quarter_turns(page.obj) % 2 == 1:
            pw, ph = ph, pw
        overlay = overlay_for(group, pw, ph)
        overlays.append(overlay)
        stamp(pdf, page, overlay)

    # Written into the file the caller prepared (it keeps that file's
    # permissions), not replaced by a new one.
    with open(output_path, "wb") as output:
        pdf.save(output)
    print("OK:%d" % total)


if __name__ == "__main__":
    main()
