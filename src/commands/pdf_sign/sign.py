# Writes a typed signature (the signer's name as text) onto one page (the
# overlay helpers are put in front of it).
# Arguments: input path, output path, name, font, font size, red, green, blue,
# page number, x and y as fractions of the page from its top-left corner.
# Prints "OK:<page count>" once the output is saved, or "ERR:..." for a page
# that does not exist.

# For names a standard font cannot show: the nearest faces of each style,
# in the order they are tried; the first with a glyph for every letter is
# embedded. FreeMono keeps the Courier styles' typewriter look; DejaVu Sans
# Mono, their obvious twin, has no Vietnamese letters such as "ễ" and "ồ".
UNICODE_FACES = {
    "Helvetica-Oblique": [dejavu("DejaVuSans-Oblique"), freefont("FreeSansOblique")],
    "Times-Italic": [dejavu("DejaVuSerif-Italic"), freefont("FreeSerifItalic")],
    "Courier-BoldOblique": [freefont("FreeMonoBoldOblique"), dejavu("DejaVuSans-BoldOblique")],
    "Courier-Oblique": [freefont("FreeMonoOblique"), dejavu("DejaVuSans-Oblique")],
}


def main(argv):
    source, target, name, font_name = argv[1], argv[2], argv[3], argv[4]
    font_size, red, green, blue = (float(v) for v in argv[5:9])
    page_number = int(argv[9])
    x_fraction, y_fraction = float(argv[10]), float(argv[11])

    doc = open_for_stamping(source, target)
    total = doc.page_count
    if total == 0:
        # "out of range (1-0)" would blame the page, not the file
        print("ERR:File PDF không có trang nào đọc được (file hỏng hoặc cây trang không hợp lệ).")
        sys.exit(1)
    if page_number < 1 or page_number > total:
        print(f"ERR:Page {page_number} out of range (1-{total})")
        sys.exit(1)

    xref = doc.page_xref(page_number - 1)
    matrix, width, height = shown_page(doc, xref)

    buffer, drawing = new_overlay()
    drawing.setPageSize((width, height))
    drawing.saveState()
    drawing.setFillColorRGB(red, green, blue)
    drawing.setFont(drawing_font(name, font_name, UNICODE_FACES.get(font_name, [dejavu("DejaVuSans")])), font_size)
    # The fractions are of the page as shown, counted from its top-left corner.
    drawing.drawString(x_fraction * width, (1 - y_fraction) * height, name)
    drawing.restoreState()
    drawing.showPage()
    forms = overlay_forms(doc, finish_overlay(buffer, drawing))

    stamp(doc, xref, forms[0], matrix)
    save_document(doc, target)
    print(f"OK:{total}")


if __name__ == "__main__":
    main(sys.argv)
