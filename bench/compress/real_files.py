#!/usr/bin/python3
"""Compression of real files from several writers, beside qpdf's lossless rewrite.

Run on demand (not part of the tests), after building:

    /usr/bin/python3 bench/compress/real_files.py [path/to/zarvo-invoke] [--limit N] [--verbose]

The set: the TeX Live manuals installed under /usr/share/doc/texlive-doc
(pdfTeX, LuaTeX, dvipdfmx and friends), the other PDFs Debian's packages
install under /usr/share/doc (gropdf, ImageMagick, Ghostscript, reportlab),
and files the bench makes from them or from scratch: Ghostscript's pdfwrite
(from PDF and from groff's PostScript), Chromium's print to PDF, cairo
(pdftocairo), gropdf, reportlab, PyMuPDF, pikepdf without compression, and
qpdf's object-stream rewrites. Each file goes
through Zarvo's compress_pdf and through
`qpdf --recompress-flate --compression-level=9 --object-streams=generate`;
the table gives both sizes for each writer (installed files by their
/Producer, made files by their maker) with the median and total
output/input ratios of each, the summary the same over all files, how many outputs grew and how many outputs fail
a strict reader (`qpdf --check` with warnings, pdftotext with errors) whose
input did not. Goals: no output larger than its input; median <= 0.91 and
total <= 0.82, each no worse than qpdf's.

Needs qpdf, poppler-utils, ghostscript, chromium, groff, python-reportlab-doc
and Debian's python3-pikepdf, python3-fitz and python3-reportlab.
"""
import argparse
import glob
import gzip
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

TEX_DOCS = "/usr/share/doc/texlive-doc"
QPDF_LOSSLESS = ["qpdf", "--recompress-flate", "--compression-level=9", "--object-streams=generate"]


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, **kwargs)


def tex_manuals(limit):
    files = sorted(p for p in glob.glob(TEX_DOCS + "/**/*.pdf", recursive=True) if os.path.getsize(p) > 0)
    if limit and len(files) > limit:
        step = len(files) / limit  # spread over the whole tree, not one package
        files = [files[int(i * step)] for i in range(limit)]
    return files


def other_docs(folder):
    """PDFs other Debian packages install, the gzip-compressed ones unpacked into `folder`."""
    found = []
    for path in sorted(glob.glob("/usr/share/doc/**/*.pdf*", recursive=True)):
        if path.startswith(TEX_DOCS) or not path.endswith((".pdf", ".pdf.gz")) or os.path.getsize(path) == 0:
            continue
        if path.endswith(".gz"):
            target = os.path.join(folder, "doc-" + os.path.basename(path)[:-3])
            if os.path.exists(target):  # the same manual installed twice
                continue
            with gzip.open(path) as packed, open(target, "wb") as out:
                shutil.copyfileobj(packed, out)
            path = target
        found.append(path)
    return found


def producer(path):
    info = run(["pdfinfo", path]).stdout.decode(errors="replace")
    for line in info.splitlines():
        if line.startswith("Producer:"):
            # "pdfTeX-1.40.24", "GPL Ghostscript 10.00.0", "gropdf version 1.22.4"
            words = [re.split(r"[-(]?\d", w)[0] for w in line.split(":", 1)[1].split()[:2]]
            words = [w.strip(",;") for w in words]
            return " ".join(w for w in words if w and w != "version") or "unknown"
    return "unknown"


def make_written(folder, manuals):
    """Files made here by other writers; any writer that is missing is left out."""
    made = []
    samples = [m for m in manuals if 50_000 < os.path.getsize(m) < 2_000_000][:6]

    for i, source in enumerate(samples[:3]):
        target = os.path.join(folder, "ghostscript-%d.pdf" % i)
        if run(["gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=pdfwrite", "-o", target, source]).returncode == 0:
            made.append(target)

    for i, source in enumerate(samples[3:6]):
        target = os.path.join(folder, "qpdf-objstm-%d.pdf" % i)
        if run(["qpdf", "--object-streams=generate", source, target]).returncode in (0, 3):
            made.append(target)

    for i, source in enumerate(samples[:2]):
        target = os.path.join(folder, "cairo-%d.pdf" % i)
        if run(["pdftocairo", "-pdf", source, target]).returncode == 0:
            made.append(target)

    pages = sorted(glob.glob("/usr/share/man/man1/*.1.gz"), key=os.path.getsize, reverse=True)[:3]
    for i, page in enumerate(pages):
        source = gzip.open(page).read()
        target = os.path.join(folder, "gropdf-%d.pdf" % i)
        made_pdf = run(["groff", "-man", "-Tpdf"], input=source)
        if made_pdf.returncode == 0 and made_pdf.stdout.startswith(b"%PDF"):
            with open(target, "wb") as out:
                out.write(made_pdf.stdout)
            made.append(target)
        target = os.path.join(folder, "ghostscript-ps-%d.pdf" % i)
        postscript = run(["groff", "-man", "-Tps"], input=source)
        if postscript.returncode == 0 and run(["ps2pdf", "-", target], input=postscript.stdout).returncode == 0:
            made.append(target)

    html = os.path.join(folder, "page.html")
    with open(html, "w") as out:
        out.write("<html><body><h1>Quarterly report</h1>")
        for i in range(120):
            out.write("<p>Paragraph %d: the figures of this quarter, their sources and what they mean "
                      "for the next one, with a <a href='#p%d'>link</a>.</p>" % (i, i))
        out.write("<table border=1>" + "".join("<tr><td>%d</td><td>%d</td></tr>" % (i, i * i) for i in range(80))
                  + "</table></body></html>")
    target = os.path.join(folder, "chromium.pdf")
    with tempfile.TemporaryDirectory() as profile:
        run(["/usr/lib/chromium/chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + profile, "--no-pdf-header-footer", "--print-to-pdf=" + target, "file://" + html],
            timeout=120)
    if os.path.exists(target) and os.path.getsize(target) > 0:
        made.append(target)

    script = r"""
import sys, fitz, pikepdf
from reportlab.pdfgen import canvas
folder, source = sys.argv[1:3]
c = canvas.Canvas(folder + "/reportlab.pdf")
for page in range(30):
    for row in range(50):
        c.drawString(40, 800 - row * 15, "Row %d of page %d: amount, total, customer, balance" % (row, page))
    c.showPage()
c.save()
doc = fitz.open()
for page in range(30):
    p = doc.new_page()
    for row in range(40):
        p.insert_text((40, 40 + row * 18), "Line %d on page %d written by PyMuPDF" % (row, page))
doc.save(folder + "/pymupdf.pdf")
doc = fitz.open(source)
doc.save(folder + "/pymupdf-garbage1.pdf", garbage=1)
with pikepdf.open(source) as pdf:
    pdf.save(folder + "/pikepdf-plain.pdf", compress_streams=False,
             object_stream_mode=pikepdf.ObjectStreamMode.disable)
"""
    if samples:
        run(["/usr/bin/python3", "-c", script, folder, samples[0]], env=dict(os.environ, PYTHONSAFEPATH="1"))
        for name in ("reportlab.pdf", "pymupdf.pdf", "pymupdf-garbage1.pdf", "pikepdf-plain.pdf"):
            if os.path.exists(os.path.join(folder, name)):
                made.append(os.path.join(folder, name))
    return made


def strict_readers_ok(path):
    check = run(["qpdf", "--check", path])
    text = run(["pdftotext", path, "/dev/null"])
    return check.returncode == 0 and not text.stderr.strip() and text.returncode == 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("invoke", nargs="?", default="build/zarvo-invoke")
    parser.add_argument("--limit", type=int, default=0, help="at most this many TeX manuals (0: all)")
    parser.add_argument("--verbose", action="store_true", help="a line per file")
    options = parser.parse_args()

    rows, grew, damaged, failed = [], [], [], []
    with tempfile.TemporaryDirectory() as folder:
        manuals = tex_manuals(options.limit)
        installed = manuals + other_docs(folder)
        writer_of = {path: producer(path) for path in installed}
        made = make_written(folder, manuals)
        writer_of.update((path, os.path.basename(path).rsplit(".", 1)[0].rstrip("0123456789").rstrip("-"))
                         for path in made)
        files = installed + made
        for index, source in enumerate(files):
            ours, theirs = os.path.join(folder, "zarvo.pdf"), os.path.join(folder, "qpdf.pdf")
            reply = run([options.invoke, "compress_pdf", json.dumps({"filePath": source, "outputPath": ours})])
            if reply.returncode != 0:
                failed.append((source, reply.stdout.decode(errors="replace") + reply.stderr.decode(errors="replace")))
                continue
            if run(QPDF_LOSSLESS + [source, theirs]).returncode not in (0, 3):
                continue
            size = os.path.getsize(source)
            row = (source, size, os.path.getsize(ours), os.path.getsize(theirs))
            rows.append(row)
            if row[2] > size:
                grew.append(source)
            if strict_readers_ok(source) and not strict_readers_ok(ours):
                damaged.append(source)
            if options.verbose:
                print("%-60s %10d %10d %10d" % (os.path.basename(source)[:60], *row[1:]), flush=True)
            for path in (ours, theirs):
                os.remove(path)
            if not options.verbose and index % 25 == 0:
                print("... %d of %d" % (index, len(files)), file=sys.stderr, flush=True)

    writers = {}
    for row in rows:
        writers.setdefault(writer_of[row[0]], []).append(row)
    print("\n%-22s %5s %12s %23s %23s" % ("", "", "", "median output/input", "all together"))
    print("%-22s %5s %12s %11s %11s %11s %11s" % ("writer", "files", "bytes in", "Zarvo", "qpdf", "Zarvo", "qpdf"))
    for writer, group in sorted(writers.items(), key=lambda item: -len(item[1])):
        size_in = sum(r[1] for r in group)
        print("%-22s %5d %12d %11.3f %11.3f %11.3f %11.3f" % (
            writer[:22], len(group), size_in, statistics.median(r[2] / r[1] for r in group),
            statistics.median(r[3] / r[1] for r in group), sum(r[2] for r in group) / size_in,
            sum(r[3] for r in group) / size_in))

    total_in = sum(r[1] for r in rows)
    print("\n%d files, %d bytes in" % (len(rows), total_in))
    for label, column in (("Zarvo", 2), ("qpdf", 3)):
        ratios = [r[column] / r[1] for r in rows]
        larger = sum(1 for r in rows if r[column] > r[1])
        print("%-6s median output/input %.4f, all together %.4f, larger than input %d, worst %.3f" %
              (label, statistics.median(ratios), sum(r[column] for r in rows) / total_in, larger, max(ratios)))
    smaller = sum(1 for r in rows if r[2] < r[3])
    print("Zarvo smaller than qpdf on %d files, larger on %d" % (smaller, sum(1 for r in rows if r[2] > r[3])))
    print("outputs larger than their input: %d %s" % (len(grew), grew[:5]))
    print("outputs a strict reader refuses while their input passes: %d %s" % (len(damaged), damaged[:5]))
    print("refused by compress_pdf: %d %s" % (len(failed), [f[0] for f in failed[:5]]))
    return 1 if grew or damaged else 0


if __name__ == "__main__":
    sys.exit(main())
