# Blacks out every occurrence of one or more texts and removes the text under
# them for good. Arguments: input path, output path, then the search texts,
# each redacted in turn in what the ones before it left.
# Prints "OK:<occurrences of all texts>:<page count>" once the output is saved.
import os
import sys

BLACK = (0, 0, 0)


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


def main(argv):
    import fitz

    source, target, needles = argv[1], argv[2], argv[3:]
    redact = redact_with_inner_calls if version_of(fitz) < (1, 22) else redact_with_public_calls

    doc = fitz.open(source)
    if doc.needs_pass:
        raise ValueError("the document is encrypted")
    total_pages = doc.page_count
    occurrences = 0
    for page in doc:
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
    # redaction replaced among them) and renumbers the rest; levels 3 and 4
    # also merge duplicate objects, which takes minutes on a long document.
    doc.save(target, garbage=2, deflate=True)
    doc.close()
    print(f"OK:{occurrences}:{total_pages}")


def report_stream():
    """The error stream for this script's own report. PyMuPDF's bindings print
    notices of their own there (leaked objects, failing destructors), which
    would crowd out the report that the program quotes: they go to the null
    device instead."""
    report = os.fdopen(os.dup(2), "w", encoding="utf-8")
    null = os.open(os.devnull, os.O_WRONLY)
    os.dup2(null, 2)
    os.close(null)
    sys.unraisablehook = lambda *_: None
    return report


if __name__ == "__main__":
    report = report_stream()
    try:
        main(sys.argv)
    except Exception as error:
        report.write(f"{type(error).__name__}: {error}")
        report.flush()
        sys.exit(1)
