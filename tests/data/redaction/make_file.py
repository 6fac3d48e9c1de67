# Files of kinds the manuals do not cover, each made the way its writer makes
# it: argument 1 the kind, argument 2 the path.
import io, sys
import pikepdf
from reportlab.pdfgen import canvas

kind, path = sys.argv[1:3]
buffer = io.BytesIO()
c = canvas.Canvas(buffer, pagesize=(400, 300))
if kind == "ligatures":
    # Letters set as the ligature glyphs themselves, as a font's own
    # ligatures come out of some writers.
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    pdfmetrics.registerFont(TTFont("DejaVu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
    c.setFont("DejaVu", 14)
    c.drawString(20, 240, "The \ufb01eld of \ufb02avor, e\ufb00ort, o\ufb03ce, ba\ufb04e")
    c.drawString(20, 200, "A pro\ufb01le and a ri\ufb02e")
    c.showPage()
    c.save()
    open(path, "wb").write(buffer.getvalue())
    sys.exit()
if kind == "tight":
    # 12 pt letters on 9 pt lines: each line's boxes reach well into the next.
    lines = ["Keep these words whole", "LaTeX term on this line", "reserved rights stay here",
             "more LaTeX and LaTeX", "bottom line untouched"]
    text = c.beginText(20, 260)
    text.setFont("Helvetica", 12)
    text.setLeading(9)
    for line in lines:
        text.textLine(line)
    c.drawText(text)
    c.showPage()
    c.save()
    open(path, "wb").write(buffer.getvalue())
    sys.exit()

if kind == "overlap":
    # Words drawn into each other's boxes, as tight kerning and text set
    # piece by piece leave them: the word before and after each LaTeX runs
    # over its first and last letter.
    from reportlab.pdfbase.pdfmetrics import stringWidth
    y = 260
    for before, after in [("firefox", "death"), ("https", "pm"), ("keep", "words")]:
        x = 20
        for word in (before, "LaTeX", after):
            c.drawString(x, y, word)
            x += stringWidth(word, "Helvetica", 12) - 2.5
        y -= 30
    c.drawString(20, y, "reserved line")
    c.showPage()
    c.save()
    open(path, "wb").write(buffer.getvalue())
    sys.exit()

c.drawString(20, 260, "Form about LaTeX")
if kind == "form":
    c.acroForm.textfield(name="plain", value="Typed LaTeX value", x=20, y=200, width=300, height=20)
    c.acroForm.textfield(name="kept", value="Nothing to hide", x=20, y=170, width=300, height=20)
    c.acroForm.checkbox(name="agreed", x=340, y=200, checked=True)
    c.acroForm.radio(name="choice", value="a", selected=True, x=340, y=170)
    c.acroForm.radio(name="choice", value="b", selected=False, x=370, y=170)
c.drawString(20, 100, "Tagged heading on LaTeX")
c.showPage()
c.save()
pdf = pikepdf.open(io.BytesIO(buffer.getvalue()))
page = pdf.pages[0].obj
if kind == "form":
    # What a viewer writes when the user fills in a field of a form whose
    # fields are named in two levels: the value on the parent field, a new
    # appearance on its widget, and the user's own comment beside it.
    appearance = pdf.make_stream(b"/Tx BMC q BT /Helv 12 Tf 2 6 Td (Filled LaTeX by a viewer) Tj ET Q EMC")
    appearance.Type, appearance.Subtype, appearance.BBox = pikepdf.Name.XObject, pikepdf.Name.Form, [0, 0, 300, 20]
    widget = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Widget, Rect=[20, 130, 320, 150], P=page,
        DA=pikepdf.String("/Helv 12 Tf 0 g"), AP=pikepdf.Dictionary(N=appearance)))
    parent = pdf.make_indirect(pikepdf.Dictionary(
        FT=pikepdf.Name.Tx, T=pikepdf.String("person"), TU=pikepdf.String("Your LaTeX name"),
        V=pikepdf.String("Filled LaTeX by a viewer"), DV=pikepdf.String("LaTeX"), Kids=[widget]))
    widget.Parent = parent
    page.Annots.append(widget)
    pdf.Root.AcroForm.Fields.append(parent)
    page.Annots.append(pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.FreeText, Rect=[20, 40, 320, 70],
        Contents=pikepdf.String("Free LaTeX comment"), DA=pikepdf.String("0 0 0 rg /Helv 12 Tf"))))
if kind == "tagged":
    # A structure tree whose heading says the term in every text a screen
    # reader speaks, and a link to an address named after it.
    link = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Link, Rect=[20, 95, 200, 115], Border=[0, 0, 0],
        A=pdf.make_indirect(pikepdf.Dictionary(S=pikepdf.Name.URI, URI=pikepdf.String("https://example.org/LaTeX/guide")))))
    page.Annots = pdf.make_indirect(pikepdf.Array([link]))
    root = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.StructTreeRoot))
    document = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.StructElem, S=pikepdf.Name.Document, P=root))
    heading = pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.StructElem, S=pikepdf.Name.H1, P=document, Pg=page, K=0,
        Alt=pikepdf.String("Heading about LaTeX"), ActualText=pikepdf.String("Tagged heading on LaTeX"),
        T=pikepdf.String("LaTeX title"), E=pikepdf.String("the LaTeX system")))
    document.K = [heading]
    root.K = document
    pdf.Root.StructTreeRoot = root
    pdf.Root.MarkInfo = pikepdf.Dictionary(Marked=True)
pdf.save(path)
