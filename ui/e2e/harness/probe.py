# Image fixtures and facts about written files for the end-to-end tests
# (run with /usr/bin/python3: Debian's PIL, PyMuPDF and pikepdf). Each
# command prints one JSON value.
#   probe.py image PATH WIDTH HEIGHT RRGGBB [indexed]
#                                 writes a one-colour PNG or JPEG (by extension)
#   probe.py image-facts PATH     {"format", "width", "height"}
#   probe.py pdf-facts PATH       facts of a PDF (below); a password, if any,
#                                 comes on standard input
#   probe.py shown-page SHOT X Y W H PDF PAGE WIDTH...
#                                 how far the page shown in the box (pixels;
#                                 the part on the screenshot counts) is from
#                                 page PAGE drawn WIDTH pixels wide and fitted
#                                 to the box, for each WIDTH (below)
import json
import sys


def make_image(path, width, height, colour, indexed=False):
    from PIL import Image

    rgb = tuple(int(colour[i : i + 2], 16) for i in (0, 2, 4))
    image = Image.new("RGB", (int(width), int(height)), rgb)
    if indexed:
        image = image.convert("P")
    image.save(path, format="JPEG" if path.lower().endswith((".jpg", ".jpeg")) else "PNG")
    return None


def image_facts(path):
    from PIL import Image

    with Image.open(path) as image:
        return {"format": image.format, "width": image.width, "height": image.height}


def page_facts(page):
    spans = []
    for block in page.get_text("dict")["blocks"]:
        for line in block.get("lines", []):
            text = "".join(span["text"] for span in line["spans"]).strip()
            if not text:
                continue
            first = line["spans"][0]
            spans.append(
                {
                    "text": text,
                    "size": round(first["size"], 1),
                    "bbox": [round(v, 1) for v in line["bbox"]],
                    # The line's direction as (cos, -sin) of its angle.
                    "dir": [round(v, 3) for v in line["dir"]],
                }
            )
    pixmap = page.get_pixmap(dpi=72)
    width, height = pixmap.width, pixmap.height
    # The darkest grey of the page's middle, where only a watermark stands.
    darkest = 255
    for y in range(int(height * 0.3), int(height * 0.7), 2):
        for x in range(int(width * 0.15), int(width * 0.85), 2):
            darkest = min(darkest, min(pixmap.pixel(x, y)[:3]))
    return {
        "width": round(page.rect.width, 1),
        "height": round(page.rect.height, 1),
        "text": page.get_text().strip(),
        "lines": spans,
        "centreColour": list(pixmap.pixel(width // 2, height // 2)[:3]),
        "middleDarkest": darkest,
        "images": [{"width": info[2], "height": info[3]} for info in page.get_images(full=True)],
    }


def shown_page(shot, x, y, w, h, path, number, widths):
    """For each width, the mean difference (0-255 per channel) of what the
    screenshot shows in the box from the page drawn that many pixels wide
    and fitted to the box: the width the screen matches best is the one its
    image was made at. The box may be off by a device pixel or two (it is
    measured in CSS pixels, which need not fall on device pixels): the best
    of the nearby positions counts."""
    import fitz
    from PIL import Image, ImageChops, ImageStat

    with Image.open(shot) as screen:
        screen = screen.convert("RGB")
    slack = 2
    # The part of the box on the screenshot at every nearby position, in the box's own pixels.
    seen = (max(0, slack - x), max(0, slack - y), min(w, screen.width - x - slack), min(h, screen.height - y - slack))
    document = fitz.open(path)
    page = document[number - 1]

    def distance(width):
        zoom = width / page.rect.width
        pixmap = page.get_pixmap(matrix=fitz.Matrix(zoom, zoom), alpha=False)
        image = Image.frombytes("RGB", (pixmap.width, pixmap.height), pixmap.samples)
        fitted = image.resize((w, h), Image.BILINEAR).crop(seen)
        best = 255.0
        for dx in range(-slack, slack + 1):
            for dy in range(-slack, slack + 1):
                left, top = x + dx + seen[0], y + dy + seen[1]
                region = screen.crop((left, top, left + fitted.width, top + fitted.height))
                best = min(best, sum(ImageStat.Stat(ImageChops.difference(region, fitted)).mean) / 3)
        return round(best, 2)

    return [distance(width) for width in widths]


def pdf_facts(path, password):
    import fitz
    import pikepdf

    try:
        pdf = pikepdf.open(path, password=password)
    except pikepdf.PasswordError:
        return {"opens": False}
    facts = {"opens": True, "encrypted": pdf.is_encrypted}
    if pdf.is_encrypted:
        facts["encryptionBits"] = pdf.encryption.bits
        facts["allowPrinting"] = bool(pdf.allow.print_lowres or pdf.allow.print_highres)
        facts["allowCopying"] = bool(pdf.allow.extract)
    with pdf.open_metadata(set_pikepdf_as_editor=False, update_docinfo=False) as meta:
        facts["pdfaPart"] = meta.get("pdfaid:part")
        facts["pdfaConformance"] = meta.get("pdfaid:conformance")
    document = fitz.open(path)
    if document.needs_pass:
        document.authenticate(password)
    facts["pages"] = [page_facts(page) for page in document]
    return facts


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "image":
        result = make_image(*args[:4], indexed=args[4:] == ["indexed"])
    elif command == "image-facts":
        result = image_facts(args[0])
    elif command == "shown-page":
        result = shown_page(args[0], *(int(v) for v in args[1:5]), args[5], int(args[6]), [int(v) for v in args[7:]])
    elif command == "pdf-facts":
        result = pdf_facts(args[0], sys.stdin.read())
    else:
        sys.exit(f"unknown command {command}")
    print(json.dumps(result, ensure_ascii=False))
