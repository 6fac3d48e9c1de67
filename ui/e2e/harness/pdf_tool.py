# PDF fixtures for the end-to-end tests (run with /usr/bin/python3, which has
# Debian's reportlab and PyMuPDF):
#   pdf_tool.py make PATH        page texts as a JSON list on standard input
#   pdf_tool.py read PATH        prints {"pageCount": N, "pageTexts": [...]}
import json
import sys


def make(path, pages):
    from reportlab.lib.pagesizes import A4
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas

    # DejaVu shows Vietnamese letters, which the standard fonts cannot.
    pdfmetrics.registerFont(TTFont("DejaVuSans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
    pdf = canvas.Canvas(path, pagesize=A4)
    for text in pages:
        pdf.setFont("DejaVuSans", 14)
        y = A4[1] - 72
        for line in text.split("\n"):
            pdf.drawString(72, y, line)
            y -= 20
        pdf.showPage()
    pdf.save()


def read(path):
    import fitz

    document = fitz.open(path)
    texts = [page.get_text().strip() for page in document]
    return {"pageCount": document.page_count, "pageTexts": texts}


if __name__ == "__main__":
    command, path = sys.argv[1], sys.argv[2]
    if command == "make":
        make(path, json.load(sys.stdin))
    elif command == "read":
        print(json.dumps(read(path), ensure_ascii=False))
    else:
        sys.exit(f"unknown command {command}")
