# Writes one grey, turned, see-through line of text over the middle of every
# page (the overlay helpers are put in front of it).
# Arguments: input path, output path, text, font size, opacity, rotation.
# Prints "OK:<page count>" once the output is saved.


def main(argv):
    source, target, text = argv[1], argv[2], argv[3]
    font_size, opacity, rotation = float(argv[4]), float(argv[5]), float(argv[6])

    doc = open_for_stamping(source, target)
    require_pages(doc)
    total = doc.page_count
    pages = page_xrefs(doc)
    shown = [shown_page(doc, xref) for xref in pages]
    font = drawing_font(text, "Helvetica-Bold", [dejavu("DejaVuSans-Bold")])

    # The mark is the same on every page shown at the same size: one overlay
    # page for each size, and each is laid on its pages as one shared form.
    overlay_of_size = {}
    buffer, drawing = new_overlay()
    for _, pw, ph in shown:
        size = (round(pw, 3), round(ph, 3))
        if size in overlay_of_size:
            continue
        overlay_of_size[size] = len(overlay_of_size)
        drawing.setPageSize((pw, ph))
        drawing.saveState()
        drawing.setFillColorRGB(0.6, 0.6, 0.6, opacity)
        drawing.setFont(font, font_size)
        drawing.translate(pw / 2, ph / 2)
        drawing.rotate(rotation)
        drawing.drawCentredString(0, 0, text)
        drawing.restoreState()
        drawing.showPage()
    forms = overlay_forms(doc, finish_overlay(buffer, drawing))

    for xref, (matrix, pw, ph) in zip(pages, shown):
        stamp(doc, xref, forms[overlay_of_size[(round(pw, 3), round(ph, 3))]], matrix)
    save_document(doc, target)
    print(f"OK:{total}")


if __name__ == "__main__":
    main(sys.argv)
