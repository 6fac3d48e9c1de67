# Overlay stamping shared by the page-number, watermark and signature
# scripts: the program puts this text in front of each of them.
import io
import os
import re
import shutil
import sys

DEJAVU_DIR = "/usr/share/fonts/truetype/dejavu"
FREEFONT_DIR = "/usr/share/fonts/truetype/freefont"


def open_document(path):
    """The document to stamp, read with MuPDF, which reads objects as they are
    needed: the whole of a long document held as objects would cost several
    times its size in memory."""
    import fitz

    class Document(fitz.Document):
        def _loadOutline(self):
            # MuPDF would resolve every bookmark as the file opens (half a
            # second on a long manual); the stamps never read them, and the
            # file keeps them as they are.
            return None

    doc = Document(path)
    if doc.needs_pass:
        raise ValueError("the document is encrypted")
    if not doc.is_pdf:
        raise ValueError("not a PDF document")
    return doc


def open_for_stamping(source, target):
    """The document to stamp. Where MuPDF can, it is opened from a copy of the
    input at the target path, so that the stamps are appended to that copy
    as an update (save_document): the untouched objects of a long document
    are then neither rewritten nor read. A file MuPDF had to repair cannot
    take an update: it is opened from the input and written whole."""
    try:
        shutil.copyfile(source, target)
    except OSError as error:
        raise without_paths(error) from None
    doc = open_document(target)
    if doc.can_save_incrementally():
        UPDATED_IN_PLACE.add(id(doc))
        return doc
    doc.close()
    return open_document(source)


# The documents opened from the copy they are saved to.
UPDATED_IN_PLACE = set()


def without_paths(error):
    """The system's error without the file names: the target is a path
    inside the program's own folder, which means nothing to the user."""
    return OSError(error.errno, error.strerror) if error.errno else error


def require_pages(doc):
    """MuPDF makes a file it cannot repair into one without pages: saving it
    would fail blaming the page count, not the file."""
    if doc.page_count == 0:
        raise ValueError("File PDF không có trang nào đọc được (file hỏng hoặc cây trang không hợp lệ)")


def inherited(doc, xref, key):
    """A page attribute as (kind, value) of xref_get_key, looked up the page
    tree as readers do for the inheritable ones; a reference is followed to
    the object's text."""
    seen = set()
    node = xref
    for _ in range(MAX_PARENTS):
        kind, value = doc.xref_get_key(node, key)
        if kind == "xref":
            return "object", doc.xref_object(xref_of(value), compressed=True)
        if kind != "null":
            return kind, value
        seen.add(node)
        kind, parent = doc.xref_get_key(node, "Parent")
        if kind != "xref" or xref_of(parent) in seen:
            break
        node = xref_of(parent)
    return "null", "null"


NUMBER = re.compile(r"[+-]?(?:\d+\.?\d*|\.\d+)")


def read_box(doc, xref, key):
    """A box of the page, (x0, y0, x1, y1) with corners in order, or None
    when the page has none with four numbers."""
    kind, value = inherited(doc, xref, key)
    if kind not in ("array", "object") or not value.strip().startswith("["):
        return None
    numbers = [float(n) for n in NUMBER.findall(value)]
    if len(numbers) != 4:
        return None
    return min(numbers[0], numbers[2]), min(numbers[1], numbers[3]), max(numbers[0], numbers[2]), max(numbers[1], numbers[3])


def visible_box(doc, xref):
    """The part of the page a reader shows: the crop box clipped to the media
    box, or the media box (Letter when the page has none)."""
    media = read_box(doc, xref, "MediaBox") or (0.0, 0.0, 612.0, 792.0)
    crop = read_box(doc, xref, "CropBox")
    if not crop:
        return media
    box = (max(crop[0], media[0]), max(crop[1], media[1]), min(crop[2], media[2]), min(crop[3], media[3]))
    return box if box[2] > box[0] and box[3] > box[1] else media


def quarter_turns(doc, xref):
    """Clockwise quarter turns the page is shown with (an invalid /Rotate
    shows it upright)."""
    kind, value = inherited(doc, xref, "Rotate")
    if kind not in ("int", "object") or not re.fullmatch(r"\s*[+-]?\d+\s*", value):
        return 0
    degrees = int(value) % 360
    return degrees // 90 if degrees % 90 == 0 else 0


def shown_page(doc, xref):
    """The page as a reader shows it: the matrix (as for cm) from upright
    coordinates on it, origin at its shown lower-left corner, to the page's
    own, and its shown width and height. Marks are drawn on an overlay of
    that size and laid on the page through that matrix. The page is read
    from its object alone: loading it as a page would read its links too,
    about a millisecond a page on a long manual."""
    x0, y0, x1, y1 = visible_box(doc, xref)
    w, h = x1 - x0, y1 - y0
    # A reader turns the page clockwise; upright coordinates turn back the
    # other way, from the box corner that is shown at the lower left.
    turns = quarter_turns(doc, xref)
    if turns == 1:
        return (0, 1, -1, 0, x1, y0), h, w
    if turns == 2:
        return (-1, 0, 0, -1, x1, y1), w, h
    if turns == 3:
        return (0, -1, 1, 0, x0, y1), h, w
    return (1, 0, 0, 1, x0, y0), w, h


def page_xrefs(doc):
    """The object number of each page, in page order."""
    return [doc.page_xref(number) for number in range(doc.page_count)]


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


def own_resources(doc, xref):
    """Gives the page a resources dictionary of its own, with an /XObject
    dictionary of its own, so what is added for this page never lands in a
    dictionary that other pages share (an inherited or shared one is copied
    into the page)."""
    kind, value = inherited(doc, xref, "Resources")
    if kind not in ("dict", "object") or not value.strip().startswith("<<"):
        value = "<<>>"
    doc.xref_set_key(xref, "Resources", value)
    kind, value = doc.xref_get_key(xref, "Resources/XObject")
    if kind == "xref":
        doc.xref_set_key(xref, "Resources/XObject", doc.xref_object(xref_of(value), compressed=True))


def new_stream(doc, dictionary, data, compress):
    xref = doc.get_new_xref()
    doc.update_object(xref, dictionary)
    doc.update_stream(xref, data, compress=compress)
    return xref


REFERENCE = re.compile(r"\b(\d+) (\d+) R\b")


def copy_object(doc, source, xref, copied):
    """Copies an object of the overlay document, and all it refers to, into
    the document; the copy's number. The overlay is reportlab's small file
    (fonts, their descriptors and files, graphics states): what refers to
    what is read from each object's text."""
    if xref in copied:
        return copied[xref]
    copied[xref] = doc.get_new_xref()
    text = REFERENCE.sub(lambda found: "%d 0 R" % copy_object(doc, source, int(found.group(1)), copied),
                         source.xref_object(xref, compressed=True))
    doc.update_object(copied[xref], text)
    if source.xref_is_stream(xref):
        doc.update_stream(copied[xref], source.xref_stream(xref), compress=True)
    return copied[xref]


def overlay_forms(doc, overlay):
    """Each page of the overlay as a Form XObject of the document, with
    resources of its own (its font names cannot replace the page's); their
    numbers, in page order. Objects the pages share (an embedded font) are
    copied once."""
    copied, forms = {}, []
    for number in range(overlay.page_count):
        page = overlay.page_xref(number)
        kind, resources = overlay.xref_get_key(page, "Resources")
        if kind == "xref":
            resources = overlay.xref_object(xref_of(resources), compressed=True)
        elif kind != "dict":
            resources = "<<>>"
        resources = REFERENCE.sub(lambda found: "%d 0 R" % copy_object(doc, overlay, int(found.group(1)), copied),
                                  resources)
        kind, contents = overlay.xref_get_key(page, "Contents")
        streams = [int(n) for n, _ in REFERENCE.findall(contents)] if kind in ("xref", "array") else []
        data = b"\n".join(overlay.xref_stream(stream) or b"" for stream in streams)
        x0, y0, x1, y1 = read_box(overlay, page, "MediaBox")
        forms.append(new_stream(doc, "<</Type/XObject/Subtype/Form/BBox[%s]/Resources %s>>" % (
            " ".join(number_text(v) for v in (x0, y0, x1, y1)), resources), data, True))
    return forms


def number_text(value):
    """A number as PDF content writes it: plain decimals, no exponent."""
    text = "%.6f" % value
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


# The two streams that wrap every stamped page's content in q ... Q, and
# the streams that lay a form on a page, by form name and matrix, made once
# for each document: pages shown alike share them.
STATE_STREAMS = {}
PLACING_STREAMS = {}


def state_streams(doc):
    if id(doc) not in STATE_STREAMS:
        STATE_STREAMS[id(doc)] = [new_stream(doc, "<<>>", data, False) for data in (b"q\n", b"\nQ\n")]
    return STATE_STREAMS[id(doc)]


def placing_stream(doc, name, matrix):
    key = (id(doc), name, matrix)
    if key not in PLACING_STREAMS:
        data = "q %s cm /%s Do Q\n" % (" ".join(number_text(v) for v in matrix), name)
        PLACING_STREAMS[key] = new_stream(doc, "<<>>", data.encode(), False)
    return PLACING_STREAMS[key]


def contents_items(doc, xref):
    """The page's content streams, as the text of the items of an array."""
    kind, value = doc.xref_get_key(xref, "Contents")
    if kind == "xref" and not doc.xref_is_stream(xref_of(value)):
        kind, value = "array", doc.xref_object(xref_of(value), compressed=True)
    if kind == "array":
        return value.strip()[1:-1]
    return value if kind == "xref" else ""


def stamp(doc, xref, form, matrix):
    """Paints a form over the page through the matrix. The page's content
    is put between q and Q, so that a transform or colour it leaves behind
    cannot move or hide the marks; the content itself is neither read nor
    written anew: the marks are streams of their own."""
    note_generation(doc, xref)
    own_resources(doc, xref)
    name = "ZarvoStamp"
    while doc.xref_get_key(xref, "Resources/XObject/" + name)[0] != "null":
        name += "X"
    doc.xref_set_key(xref, "Resources/XObject/" + name, "%d 0 R" % form)
    save, restore = state_streams(doc)
    doc.xref_set_key(xref, "Contents", "[%d 0 R %s %d 0 R %d 0 R]" % (
        save, contents_items(doc, xref), restore, placing_stream(doc, name, tuple(matrix))))


# The generation each stamped page is referred to with, by object number,
# for each document; and the page numbers its page tree nodes refer to.
REFERRED_GENERATIONS = {}
KIDS_OF_NODE = {}


def note_generation(doc, xref):
    """Notes the generation the page's parent refers to it with: an update
    must write the page under that generation (settle_generations)."""
    generations = REFERRED_GENERATIONS.setdefault(id(doc), {})
    kind, parent = doc.xref_get_key(xref, "Parent")
    if kind != "xref":
        return
    parent = xref_of(parent)
    kids = KIDS_OF_NODE.get((id(doc), parent))
    if kids is None:
        kind, value = doc.xref_get_key(parent, "Kids")
        if kind == "xref":
            value = doc.xref_object(xref_of(value), compressed=True)
        kids = KIDS_OF_NODE[(id(doc), parent)] = {
            int(number): int(generation) for number, generation in re.findall(r"(\d+)\s+(\d+)\s+R", value)}
    if xref in kids:
        generations[xref] = kids[xref]


class UpdateNotSettled(Exception):
    """An appended update this code does not know how to mend."""


def update_entries(data, start):
    """The cross-reference entries of the update at the end of the file's
    bytes `data` (which begin at file offset `start`): (object number, file
    offset, generation, where the generation is written in `data`, its
    width, whether it is written in decimal digits) for each object written
    in it."""
    at = data.rindex(b"startxref")
    where = int(data[at + 9:].split()[0]) - start
    if where < 0:
        raise UpdateNotSettled("the update's cross-reference lies before it")
    entries = []
    if data.startswith(b"xref", where):
        section = re.compile(rb"\s*(\d+)\s+(\d+)[ \t]*\r?\n")
        place = where + 4
        while True:
            head = section.match(data, place)
            if not head:
                break
            first, count = int(head.group(1)), int(head.group(2))
            place = head.end()
            for index in range(count):
                entry = data[place:place + 20]
                if len(entry) < 18 or entry[10:11] != b" " or entry[16:17] != b" ":
                    raise UpdateNotSettled("unexpected table entry")
                if entry[17:18] == b"n":
                    entries.append((first + index, int(entry[:10]), int(entry[11:16]), place + 11, 5, True))
                place += 20
        return entries
    head_end = data.find(b"stream", where)
    head = data[where:head_end]
    widths = re.search(rb"/W\s*\[\s*(\d+)\s+(\d+)\s+(\d+)\s*\]", head)
    length = re.search(rb"/Length\s+(\d+)\s*(?:/|>>)", head)
    if head_end < 0 or b"/Filter" in head or b"/DecodeParms" in head or not widths or not length:
        raise UpdateNotSettled("unexpected cross-reference stream")
    kind_width, offset_width, generation_width = (int(w) for w in widths.groups())
    index = re.search(rb"/Index\s*\[([\d\s]*)\]", head)
    numbers = [int(n) for n in index.group(1).split()] if index else [0, int(re.search(rb"/Size\s+(\d+)", head).group(1))]
    place = head_end + 6
    place += 2 if data[place:place + 2] == b"\r\n" else 1
    width = kind_width + offset_width + generation_width
    if place + int(length.group(1)) > len(data) or kind_width == 0:
        raise UpdateNotSettled("unexpected cross-reference stream")
    for first, count in zip(numbers[0::2], numbers[1::2]):
        for number in range(first, first + count):
            entry = data[place:place + width]
            if entry[:kind_width] == (1).to_bytes(kind_width, "big"):
                offset = int.from_bytes(entry[kind_width:kind_width + offset_width], "big")
                generation = int.from_bytes(entry[kind_width + offset_width:], "big")
                entries.append((number, offset, generation, place + kind_width + offset_width, generation_width,
                                False))
            place += width
    return entries


def settle_generations(path, start, generations):
    """MuPDF writes a changed object that it read from an object stream under
    its index in that stream as its generation, while every reference to it
    says 0: a strict reader then finds no such object (and a page tree of
    null pages). This writes each such object of the update appended from
    `start` under the generation it is referred to with, in place (the
    header is padded, so no offset moves). An object written under another
    generation than its references use, which this does not know, refuses
    the update."""
    with open(path, "r+b") as file:
        file.seek(start)
        data = bytearray(file.read())
        header = re.compile(rb"(\d+)([ \t\r\n]+)(\d+)([ \t\r\n]+)obj")
        for number, offset, generation, place, width, decimal in update_entries(bytes(data), start):
            wanted = generations.get(number, generation)
            if wanted == generation:
                continue
            if number not in generations or generation == 0:
                raise UpdateNotSettled("object %d written under generation %d" % (number, generation))
            found = header.match(data, offset - start)
            if not found or int(found.group(1)) != number or int(found.group(3)) != generation:
                raise UpdateNotSettled("object %d not where its entry says" % number)
            written = b"%d 0" % number if wanted == 0 else b"%d %d" % (number, wanted)
            span = found.start(4) - found.start(0)
            if len(written) > span or wanted >= (10 if decimal else 256) ** width:
                raise UpdateNotSettled("generation %d does not fit" % wanted)
            data[found.start(0):found.start(4)] = written.ljust(span)
            if decimal:
                data[place:place + width] = b"%0*d" % (width, wanted)
            else:
                data[place:place + width] = wanted.to_bytes(width, "big")
        file.seek(start)
        file.write(data)


def save_document(doc, target):
    """A document opened from a copy at the target (open_for_stamping) gets
    its stamps appended to it as an update; any other is written whole, as
    is one whose update cannot be settled (settle_generations)."""
    if id(doc) not in UPDATED_IN_PLACE:
        save_whole(doc, target)
        return
    start = os.path.getsize(target)
    doc.saveIncr()
    try:
        try:
            settle_generations(target, start, REFERRED_GENERATIONS.get(id(doc), {}))
            return
        except UpdateNotSettled:
            pass
        # MuPDF keeps reading the copy while it writes; the whole file is
        # made in memory before the copy is replaced.
        data = doc.tobytes(garbage=2, deflate=True)
        with open(target, "wb") as file:
            file.write(data)
    except OSError as error:
        raise without_paths(error) from None


def save_whole(doc, target):
    """Saves without the objects nothing uses any more; deflate compresses
    only the streams that were stored uncompressed.

    Level 2 also renumbers the objects, which writes every one with
    generation 0. Below it, MuPDF writes a page that was read from an object
    stream and then changed with xref_set_key under its index in that stream
    as its generation, while every reference to it still says 0: strict
    readers then find no page at all. Levels 3 and 4 would merge duplicate
    objects too, which takes minutes on a long document."""
    doc.save(target, garbage=2, deflate=True)
