# PDF fixtures and facts for the end-to-end tests (run with /usr/bin/python3,
# which has Debian's reportlab, pikepdf and PyMuPDF):
#   pdf_tool.py make PATH [W H]  pages as a JSON list on standard input: a
#                                page text (lines split at "\n", on pages of
#                                W x H points, A4 when not given), or
#                                {"size": [w, h], "texts": [[text, x, y], ...]}
#                                with each text's baseline start in points
#                                from the page's top-left corner, and
#                                optionally "tiles": [columns, rows], the
#                                page covered with tiles each of its own
#                                colour under the texts
#   pdf_tool.py reshape PATH     sets pages' /Rotate and /CropBox in place, from a
#                                JSON list on standard input: {"page": n (from 1),
#                                "rotate": degrees, "cropBox": [x0, y0, x1, y1]}
#                                (either key may be left out)
#   pdf_tool.py read PATH        prints {"pageCount": N, "pageTexts": [...],
#                                "rotations": [...]}
#   pdf_tool.py boxes PATH       each page's own /MediaBox and /CropBox (null
#                                when the page has none), as numbers
#   pdf_tool.py spans PATH       each page's text spans: text, font, size,
#                                colour ("#rrggbb"), bbox and baseline origin,
#                                in points from the top-left of what a viewer
#                                shows
#   pdf_tool.py contents PATH    each page's content streams, decoded, as text
#   pdf_tool.py render PATH PAGE WIDTH [CLIP]
#                                page PAGE (from 1) as a viewer shows it,
#                                WIDTH pixels wide: {"width", "height", "rgb"
#                                (base64 of the rows of RGB bytes)}; CLIP
#                                [x, y, w, h] in fractions from the top-left
#                                renders only that part of the page
import base64
import json
import sys


def make(path, pages, size=None):
    from reportlab.lib.pagesizes import A4
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas

    # DejaVu shows Vietnamese letters, which the standard fonts cannot.
    pdfmetrics.registerFont(TTFont("DejaVuSans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
    text_page_size = size or A4
    pdf = canvas.Canvas(path, pagesize=text_page_size)
    for page in pages:
        if isinstance(page, str):
            placed, page_size = [], text_page_size
            y = 72
            for line in page.split("\n"):
                placed.append([line, 72, y])
                y += 20
        else:
            placed, page_size = page["texts"], tuple(page["size"])
        pdf.setPageSize(page_size)
        if not isinstance(page, str) and "tiles" in page:
            columns, rows = page["tiles"]
            width, height = page_size[0] / columns, page_size[1] / rows
            for row in range(rows):
                for column in range(columns):
                    index = row * columns + column
                    # Colours far apart from each other and from white.
                    pdf.setFillColorRGB(*[((index * step) % 7) / 8 for step in (3, 5, 2)])
                    pdf.rect(column * width, page_size[1] - (row + 1) * height, width, height, stroke=0, fill=1)
            pdf.setFillColorRGB(1, 1, 1)
        pdf.setFont("DejaVuSans", 14)
        for text, x, y in placed:
            pdf.drawString(x, page_size[1] - y, text)
        pdf.showPage()
    pdf.save()


def reshape(path, changes):
    import pikepdf

    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        for change in changes:
            page = pdf.pages[change["page"] - 1].obj
            if "rotate" in change:
                page.Rotate = change["rotate"]
            if "cropBox" in change:
                page.CropBox = pikepdf.Array(change["cropBox"])
        pdf.save(path)


def read(path):
    import fitz

    document = fitz.open(path)
    texts = [page.get_text().strip() for page in document]
    rotations = [page.rotation for page in document]
    return {"pageCount": document.page_count, "pageTexts": texts, "rotations": rotations}


def boxes(path):
    import pikepdf

    def numbers(value):
        return None if value is None else [float(v) for v in value]

    pdf = pikepdf.open(path)
    return [
        {"mediaBox": numbers(page.obj.get("/MediaBox")), "cropBox": numbers(page.obj.get("/CropBox"))}
        for page in pdf.pages
    ]


def spans(path):
    import fitz

    document = fitz.open(path)
    pages = []
    for page in document:
        found = []
        for block in page.get_text("dict")["blocks"]:
            for line in block.get("lines", []):
                for span in line["spans"]:
                    found.append({
                        "text": span["text"],
                        "font": span["font"],
                        "size": span["size"],
                        "color": "#%06x" % span["color"],
                        "bbox": list(span["bbox"]),
                        "origin": list(span["origin"]),
                    })
        pages.append(found)
    return pages


def contents(path):
    import fitz

    document = fitz.open(path)
    return [page.read_contents().decode("latin-1") for page in document]


def render(path, number, width, clip=None):
    import fitz

    document = fitz.open(path)
    page = document[number - 1]
    area = page.rect
    if clip is not None:
        x, y, w, h = clip
        area = fitz.Rect(area.x0 + x * area.width, area.y0 + y * area.height,
                         area.x0 + (x + w) * area.width, area.y0 + (y + h) * area.height)
    zoom = width / area.width
    pixmap = page.get_pixmap(matrix=fitz.Matrix(zoom, zoom), clip=area, alpha=False)
    return {"width": pixmap.width, "height": pixmap.height,
            "rgb": base64.b64encode(pixmap.samples).decode("ascii")}


if __name__ == "__main__":
    command, path = sys.argv[1], sys.argv[2]
    if command == "make":
        size = tuple(float(value) for value in sys.argv[3:5]) or None
        make(path, json.load(sys.stdin), size)
    elif command == "reshape":
        reshape(path, json.load(sys.stdin))
    elif command == "read":
        print(json.dumps(read(path), ensure_ascii=False))
    elif command == "boxes":
        print(json.dumps(boxes(path)))
    elif command == "spans":
        print(json.dumps(spans(path), ensure_ascii=False))
    elif command == "contents":
        print(json.dumps(contents(path), ensure_ascii=False))
    elif command == "render":
        clip = json.loads(sys.argv[5]) if len(sys.argv) > 5 else None
        print(json.dumps(render(path, int(sys.argv[3]), float(sys.argv[4]), clip)))
    else:
        sys.exit(f"unknown command {command}")
