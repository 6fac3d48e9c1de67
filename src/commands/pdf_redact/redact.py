# Blacks out every occurrence of one or more texts and removes the text under
# them for good. Arguments: input path, output path, then the search texts,
# each redacted in turn in what the ones before it left.
# The texts are also removed from every other text the file holds: document
# information, XMP metadata, bookmark titles, annotation texts and authors,
# form field values (whose appearances are drawn anew).
# Prints "OK:<occurrences of all texts>:<page count>" once the output is saved.
import html
import os
import re
import sys
import xml.dom.minidom

BLACK = (0, 0, 0)

# Texts of an annotation besides its appearance: what it says, its author,
# its subject and its rich-text form.
ANNOTATION_TEXTS = ("Contents", "T", "Subj")
RICH_TEXT = "RC"

# How far down a bookmark tree is followed; real ones are a few levels deep.
MAX_BOOKMARKS = 1_000_000
# How far up a form field's parents are followed.
MAX_FIELD_PARENTS = 64


def version_of(fitz):
    parts = []
    for part in str(getattr(fitz, "VersionBind", "0")).split(".")[:2]:
        digits = "".join(c for c in part if c.isdigit())
        parts.append(int(digits or 0))
    return tuple(parts)


def redact_with_public_calls(page, rects):
    for rect in rects:
        page.add_redact_annot(rect, fill=BLACK)
    page.apply_redactions()


def cover(page, rects):
    """Black boxes over the rectangles, as one drawing added to the page once:
    a drawing per box would rewrite the page's content once per box."""
    shape = page.new_shape()
    for rect in rects:
        shape.draw_rect(rect)
    shape.finish(color=None, fill=BLACK, width=0)
    shape.commit()


def redact_with_inner_calls(page, rects):
    """What add_redact_annot and apply_redactions of PyMuPDF 1.21 do, without
    their Python wrappers, which fail in Debian's build of it ("'SwigPyObject'
    object has no attribute 'parent'") and leave its bindings broken after.
    Like those wrappers, the annotations are made on the unrotated page; MuPDF
    removes what lies under them and the black boxes are drawn here."""
    rotation = page.rotation
    if rotation:
        page.set_rotation(0)
    try:
        for rect in rects:
            page._add_redact_annot(rect, fill=BLACK)
        page._apply_redactions(2)  # 2: blank out the covered parts of images
        cover(page, rects)
    finally:
        if rotation:
            page.set_rotation(rotation)


def term_pattern(needle):
    """The text as the page search finds it: letters in any case, and a run of
    white space matching any run of white space."""
    pieces = re.split(r"(\s+)", needle)
    return re.compile("".join(r"\s+" if piece.isspace() else re.escape(piece) for piece in pieces if piece),
                      re.IGNORECASE)


def xref_of(value):
    return int(value.split()[0])


LITERAL_ESCAPES = {"n": b"\n", "r": b"\r", "t": b"\t", "b": b"\b", "f": b"\f"}


def string_object_text(source):
    """The text of a string object from its source ("(...)" or "<...>"), or
    None for an object of another kind."""
    source = source.strip()
    if source.startswith("<") and not source.startswith("<<") and source.endswith(">"):
        digits = re.sub(r"\s", "", source[1:-1])
        try:
            data = bytes.fromhex(digits + "0" * (len(digits) % 2))
        except ValueError:
            return None  # not a string a reader could read either
    elif source.startswith("(") and source.endswith(")"):
        raw, data, i = source[1:-1].encode("latin-1", "replace"), bytearray(), 0
        while i < len(raw):
            c = raw[i : i + 1]
            i += 1
            if c != b"\\" or i >= len(raw):
                data += c
                continue
            c = raw[i : i + 1]
            i += 1
            if c in b"01234567":
                digits = c
                while len(digits) < 3 and raw[i : i + 1].isdigit() and raw[i : i + 1] in b"01234567":
                    digits += raw[i : i + 1]
                    i += 1
                data.append(int(digits, 8) & 0xFF)
            elif c == b"\r":
                i += raw[i : i + 1] == b"\n"  # a line continued
            elif c != b"\n":
                data += LITERAL_ESCAPES.get(c.decode("latin-1"), c)
        data = bytes(data)
    else:
        return None
    if data.startswith(b"\xfe\xff"):
        return data[2:].decode("utf-16-be", "replace")
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8", "replace")
    return data.decode("latin-1")


def without_terms(text, patterns):
    for pattern in patterns:
        text = pattern.sub("", text)
    return text


def scrub_string_key(fitz, doc, xref, key, patterns):
    """Removes the texts from one string entry of an object, also from a
    string object it refers to (pdfTeX writes bookmark titles so); True when
    it held one of them."""
    kind, value = doc.xref_get_key(xref, key)
    if kind == "string":
        cleaned = without_terms(value, patterns)
        if cleaned == value:
            return False
        doc.xref_set_key(xref, key, fitz.get_pdf_str(cleaned))
        return True
    if kind == "xref":
        target = xref_of(value)
        if doc.xref_is_stream(target):
            return False
        text = string_object_text(doc.xref_object(target, compressed=True))
        if text is None:
            return False
        cleaned = without_terms(text, patterns)
        if cleaned == text:
            return False
        doc.update_object(target, fitz.get_pdf_str(cleaned))
        return True
    return False


def scrub_info(fitz, doc, patterns):
    kind, value = doc.xref_get_key(-1, "Info")
    if kind != "xref":
        return
    info = xref_of(value)
    for key in doc.xref_get_keys(info):
        scrub_string_key(fitz, doc, info, key, patterns)


def scrub_markup(markup, patterns):
    """XML with the texts removed from its character data and attribute
    values (entities read first, so an escaped letter cannot hide one);
    None when the result is not well-formed or still holds one, in tag names
    for one."""

    def clean(text):
        return html.escape(without_terms(html.unescape(text), patterns), quote=True)

    def clean_tag(tag):
        return re.sub(r'"([^"]*)"|\'([^\']*)\'',
                      lambda m: '"%s"' % clean(m.group(1) if m.group(1) is not None else m.group(2)), tag)

    parts = re.split(r"(<[^>]*>)", markup)
    cleaned = "".join(clean_tag(part) if part.startswith("<") else clean(part) for part in parts)
    if any(pattern.search(html.unescape(cleaned)) for pattern in patterns):
        return None
    try:
        xml.dom.minidom.parseString(cleaned.encode("utf-8"))
    except Exception:
        return None
    return cleaned


def scrub_xmp(doc, patterns):
    metadata = doc.get_xml_metadata()
    if not metadata or not any(pattern.search(html.unescape(metadata)) for pattern in patterns):
        return
    cleaned = scrub_markup(metadata, patterns)
    if cleaned is None:
        doc.del_xml_metadata()  # the metadata would not survive the removal: better none
    else:
        doc.set_xml_metadata(cleaned)


def scrub_bookmarks(fitz, doc, patterns):
    kind, value = doc.xref_get_key(doc.pdf_catalog(), "Outlines")
    if kind != "xref":
        return
    pending, seen = [xref_of(value)], set()
    while pending and len(seen) < MAX_BOOKMARKS:
        item = pending.pop()
        if item in seen:
            continue
        seen.add(item)
        scrub_string_key(fitz, doc, item, "Title", patterns)
        for key in ("First", "Next"):
            kind, value = doc.xref_get_key(item, key)
            if kind == "xref":
                pending.append(xref_of(value))


def scrub_annotations(fitz, doc, page, patterns, cleaned_fields):
    """The page's annotations and form fields without the texts. A free-text
    box and a field show their text in an appearance drawn from it, which is
    drawn anew; a note shows an icon. `cleaned_fields` holds the names of the
    fields whose value lost a text so far."""
    redrawn = []
    for xref, kind, _ in page.annot_xrefs():
        if kind == fitz.PDF_ANNOT_WIDGET:
            continue
        changed = False
        for key in ANNOTATION_TEXTS:
            changed |= scrub_string_key(fitz, doc, xref, key, patterns)
        kind_rc, rich = doc.xref_get_key(xref, RICH_TEXT)
        if kind_rc == "string" and any(pattern.search(html.unescape(rich)) for pattern in patterns):
            # Readers fall back on the plain text cleaned above.
            doc.xref_set_key(xref, RICH_TEXT, "null")
            changed = True
        if changed and kind == fitz.PDF_ANNOT_FREE_TEXT:
            redrawn.append(xref)
    for xref in redrawn:
        page.load_annot(xref).update()
    for widget in page.widgets():
        # The value a reset brings back, on the field or a field above it.
        node = widget.xref
        for _ in range(MAX_FIELD_PARENTS):
            scrub_string_key(fitz, doc, node, "DV", patterns)
            kind, parent = doc.xref_get_key(node, "Parent")
            if kind != "xref":
                break
            node = xref_of(parent)
        value = widget.field_value
        if isinstance(value, str):
            cleaned = without_terms(value, patterns)
            if cleaned != value:
                widget.field_value = cleaned
                cleaned_fields.add(widget.field_name)
                widget.update()
            elif widget.field_name in cleaned_fields:
                # Another widget of the field, whose value was cleaned through
                # an earlier one: its appearance still shows the old value.
                widget.update()


def main(argv):
    import fitz

    source, target, needles = argv[1], argv[2], argv[3:]
    redact = redact_with_inner_calls if version_of(fitz) < (1, 22) else redact_with_public_calls

    doc = fitz.open(source)
    if doc.needs_pass:
        raise ValueError("the document is encrypted")
    total_pages = doc.page_count
    occurrences = 0
    patterns = [term_pattern(needle) for needle in needles if needle]
    scrub_info(fitz, doc, patterns)
    scrub_xmp(doc, patterns)
    scrub_bookmarks(fitz, doc, patterns)
    cleaned_fields = set()
    for page in doc:
        # First, so the page search below finds only the page's own text.
        scrub_annotations(fitz, doc, page, patterns, cleaned_fields)
        for needle in needles:
            rects = page.search_for(needle)
            if not rects:
                continue
            redact(page, rects)
            occurrences += len(rects)
            # A redaction counts only when the text is really gone.
            if page.search_for(needle):
                raise RuntimeError(f"text still found on page {page.number + 1} after redaction")
    # Level 2 drops every object that nothing uses any more (the content the
    # redaction replaced among them) and renumbers the rest, each under
    # generation 0: an object read from an object stream and changed above
    # would otherwise be written under its index in that stream, where no
    # reference finds it. Levels 3 and 4 also merge duplicate objects, which
    # takes minutes on a long document.
    doc.save(target, garbage=2, deflate=True)
    doc.close()
    print(f"OK:{occurrences}:{total_pages}")


def report_stream():
    """The error stream for this script's failure report. PyMuPDF's bindings
    print notices of their own there (leaked objects, failing destructors),
    which would crowd out the report that the program quotes: they go to the
    null device instead."""
    report = os.fdopen(os.dup(2), "w", encoding="utf-8")
    null = os.open(os.devnull, os.O_WRONLY)
    os.dup2(null, 2)
    os.close(null)
    sys.unraisablehook = lambda *_: None
    return report


if __name__ == "__main__":
    sys.stderr = report_stream()
    main(sys.argv)
