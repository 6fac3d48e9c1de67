# Numbers every page of a PDF (the overlay helpers are put in front of it).
# Arguments: input path, output path, position, format, font size, first number.
# Prints "OK:<page count>" once the output is saved.


def number_position(position, pw, ph, width):
    """Left end of the baseline on the page as shown (pw x ph); the width is
    estimated at half the font size per letter."""
    if position == "bottom-left":
        return 40, 30
    if position == "bottom-right":
        return pw - 40 - width, 30
    if position == "top-center":
        return (pw - width) / 2, ph - 30
    if position == "top-left":
        return 40, ph - 30
    if position == "top-right":
        return pw - 40 - width, ph - 30
    return (pw - width) / 2, 30


def main(argv):
    source, target, position, pattern = argv[1], argv[2], argv[3], argv[4]
    font_size, start = float(argv[5]), int(argv[6])

    doc = open_for_stamping(source, target)
    require_pages(doc)
    total = doc.page_count
    pages = page_xrefs(doc)
    shown = [shown_page(doc, xref) for xref in pages]

    buffer, drawing = new_overlay()
    for index, (_, pw, ph) in enumerate(shown):
        text = pattern.replace("{n}", str(start + index)).replace("{total}", str(total))
        x, y = number_position(position, pw, ph, len(text) * font_size * 0.5)
        drawing.setPageSize((pw, ph))
        drawing.setFont(drawing_font(text, "Helvetica", [dejavu("DejaVuSans")]), font_size)
        drawing.setFillColorRGB(0, 0, 0)
        drawing.drawString(x, y, text)
        drawing.showPage()
    forms = overlay_forms(doc, finish_overlay(buffer, drawing))

    for xref, form, (matrix, _, _) in zip(pages, forms, shown):
        stamp(doc, xref, form, matrix)
    save_document(doc, target)
    print(f"OK:{total}")


if __name__ == "__main__":
    main(sys.argv)
