#!/usr/bin/python3
"""Every file tool on a real 1,221-page manual, beside its nearest peer.

Run on demand (never by the tests), after building:

    /usr/bin/python3 bench/large_document/run.py [BUILD_DIR] [--rounds N] [--only TOOL,TOOL] [--goal-peers-only]

The document is `source2e.pdf` of Debian's texlive-latex-base-doc (5.8 MB,
1,221 pages, 90,095 objects, outlines and thousands of links); the package is
installed with apt-get when the file is missing (Debian may ship it gzipped).
Each tool runs through zarvo-invoke and, in the same round, its peer does the
same job: qpdf for the page tools, protect, unlock and the in-process
rewrites; a bare PyMuPDF script for redaction, thumbnails, page images,
images to PDF and the stamps (with qpdf laying a ready-drawn overlay beside
them for scale); pdftoppm beside the renderers; pdftotext for compare. The
tool's output is checked after each run (page counts; no redacted word left).
One table gives the median wall time, the median processor time (user and
system, children included: on a machine others load too, the steadier
figure) and the largest peak resident memory (GNU time: the largest single
process of the run, a script's interpreter included) of each, with their
ratios, and the start-up costs every row pays. Goals: protect, unlock,
extract and the page count within 1.3x of qpdf, redaction within 1.2x of its
peer, thumbnails within 0.25x and page images within 0.2x of the one-core
PyMuPDF loop, every other tool within 1.5x; peak memory within 3x.
"""
import argparse
import gzip
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MANUAL = "/usr/share/doc/texlive-doc/latex/base/source2e.pdf"
PACKAGE = "texlive-latex-base-doc"
PYTHON = "/usr/bin/python3"
# qpdf's smallest lossless rewrite, the peer of compress and repair.
QPDF_LOSSLESS = ["qpdf", "--recompress-flate", "--compression-level=9", "--object-streams=generate"]

REDACT_PEER = r"""
import sys, fitz
sys.unraisablehook = lambda *_: None  # Debian's PyMuPDF 1.21 reports a failing destructor per annotation
source, target, needle = sys.argv[1:4]
doc = fitz.open(source)
for page in doc:
    rects = page.search_for(needle)
    if not rects:
        continue
    for rect in rects:
        page._add_redact_annot(rect, fill=(0, 0, 0))  # add_redact_annot fails in PyMuPDF 1.21
    page._apply_redactions(2)
    shape = page.new_shape()  # the black boxes, as apply_redactions draws them
    for rect in rects:
        shape.draw_rect(rect)
    shape.finish(fill=(0, 0, 0), color=None, width=0)
    shape.commit()
doc.save(target, garbage=2, deflate=True)
"""

RENDER_PEER = r"""
import os, sys, fitz
source, folder, mode, value = sys.argv[1:5]
doc = fitz.open(source)
for i, page in enumerate(doc):
    zoom = int(value) / page.rect.width if mode == "width" else int(value) / 72.0
    pix = page.get_pixmap(matrix=fitz.Matrix(zoom, zoom), alpha=False)
    pix.save(os.path.join(folder, "page_%d.png" % (i + 1)))
"""

IMAGES_PEER = r"""
import sys, fitz
doc = fitz.open()
for path in sys.argv[2:]:
    image = fitz.open(path)
    rect = image[0].rect
    page = doc.new_page(width=rect.width, height=rect.height)
    page.insert_image(rect, filename=path)
doc.save(sys.argv[1], deflate=True)
"""

STAMP_PEER = r"""
import sys, fitz
source, target, kind, pages = sys.argv[1:5]
doc = fitz.open(source)
numbers = range(doc.page_count) if pages == "all" else [int(pages) - 1]
for n in numbers:
    page = doc[n]
    w, h = page.rect.width, page.rect.height
    if kind == "number":
        page.insert_text((w / 2 - 20, h - 30), "Trang %d/%d" % (n + 1, doc.page_count), fontsize=10)
    elif kind == "watermark":
        centre = fitz.Point(w / 2 - 120, h / 2)
        page.insert_text(centre, "DRAFT COPY", fontsize=48, color=(0.6, 0.6, 0.6), fill_opacity=0.3,
                         morph=(centre, fitz.Matrix(-45)))
    else:
        page.insert_text((0.6 * w, 0.9 * h), "Nguyen Van A", fontsize=30, color=(0, 0, 1))
doc.save(target)
"""


OVERLAY_MAKER = r"""
import sys, fitz
target, kind, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
doc = fitz.open()
for n in range(count):
    page = doc.new_page(width=595.276, height=841.89)
    if kind == "number":
        page.insert_text((277, 812), "Trang %d/%d" % (n + 1, count), fontsize=10)
    elif kind == "watermark":
        centre = fitz.Point(178, 421)
        page.insert_text(centre, "DRAFT COPY", fontsize=48, color=(0.6, 0.6, 0.6), fill_opacity=0.3,
                         morph=(centre, fitz.Matrix(-45)))
    else:
        page.insert_text((357, 758), "Nguyen Van A", fontsize=30, color=(0, 0, 1))
doc.save(target)
"""

NO_HITS_LEFT = r"""
import sys, fitz
sys.unraisablehook = lambda *_: None
doc = fitz.open(sys.argv[1])
left = sum(len(page.search_for(sys.argv[2])) for page in doc)
sys.exit("%d hits of %r left in %s" % (left, sys.argv[2], sys.argv[1]) if left else 0)
"""


def installed_manual(work):
    """The manual's path, decompressed into the work folder when Debian ships
    it gzipped; None when it is not installed."""
    if os.path.isfile(MANUAL):
        return MANUAL
    if os.path.isfile(MANUAL + ".gz"):
        plain = os.path.join(work, "source2e.pdf")
        with gzip.open(MANUAL + ".gz") as packed, open(plain, "wb") as out:
            shutil.copyfileobj(packed, out)
        return plain
    return None


def apt_get(*args):
    command = ["apt-get"] + list(args)
    if os.geteuid() != 0:
        command = ["sudo"] + command
    print("running " + " ".join(command), file=sys.stderr)
    subprocess.run(command, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"), stdout=subprocess.DEVNULL)


def ensure_manual(work):
    """The manual's path; installs its package first when it is missing (and
    refreshes the package lists when the first try fails)."""
    found = installed_manual(work)
    if not found:
        apt_get("install", "-y", "--no-install-recommends", PACKAGE)
        found = installed_manual(work)
    if not found:
        apt_get("update")
        apt_get("install", "-y", "--no-install-recommends", PACKAGE)
        found = installed_manual(work)
    if not found:
        sys.exit("%s is missing and installing %s did not bring it" % (MANUAL, PACKAGE))
    return found


def measured(command, fresh=None):
    """Wall seconds, peak resident MiB (GNU time's maximum: the largest
    single process of the run, children included) and processor seconds
    (user and system, children included) of one run."""
    if fresh:
        fresh()
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "@@ %M %U %S"] + command, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    err = done.stderr.decode(errors="replace")
    if done.returncode not in (0, 3):  # qpdf: 3 is success with warnings
        sys.exit("failed: %s\n%s%s" % (" ".join(command)[:300], done.stdout[:500].decode(errors="replace"),
                                       err[-1500:]))
    _, peak, user, system = [line for line in err.splitlines() if line.startswith("@@ ")][-1].split()
    return elapsed, int(peak) / 1024.0, float(user) + float(system)


class Bench:
    def __init__(self, build, rounds, only, goal_peers_only=False):
        self.invoke = os.path.join(build, "zarvo-invoke")
        self.rounds = rounds
        self.only = only
        self.goal_peers_only = goal_peers_only
        self.rows = []

    def row(self, name, zarvo_command, peers, fresh=None, goal=1.5, check=None):
        """Runs the tool and each peer, given as (name, command) pairs, in
        every round (so load from elsewhere hits them alike); `check` looks at
        the tool's output after each of its runs. The goals hold against the
        first peer; further peers are shown for scale."""
        if self.only and name.split()[0].rstrip(",") not in self.only:
            return
        if self.goal_peers_only:
            peers = peers[:1]
        ours, theirs = [], [[] for _ in peers]
        for _ in range(self.rounds):
            ours.append(measured(zarvo_command, fresh))
            if check:
                check()
            for runs, (_, command) in zip(theirs, peers):
                runs.append(measured(command, fresh))
        t_ours = statistics.median(t for t, _, _ in ours)
        m_ours = max(m for _, m, _ in ours)
        c_ours = statistics.median(c for _, _, c in ours)
        for index, ((peer_name, _), runs) in enumerate(zip(peers, theirs)):
            t_peer = statistics.median(t for t, _, _ in runs)
            m_peer = max(m for _, m, _ in runs)
            c_peer = statistics.median(c for _, _, c in runs)
            row = (name, t_ours, peer_name, t_peer, t_ours / t_peer, c_ours / max(c_peer, 0.005), m_ours, m_peer,
                   m_ours / m_peer, goal if index == 0 else None)
            self.rows.append(row)
            print(self.format(row), flush=True)

    @staticmethod
    def header():
        return "%-30s %9s  %-22s %9s %6s %6s %9s %9s %6s  %s" % (
            "tool (zarvo-invoke)", "time", "peer", "time", "ratio", "cpu", "peak MiB", "peer MiB", "ratio", "goals")

    @staticmethod
    def format(row):
        name, t_ours, peer, t_peer, ratio, c_ratio, m_ours, m_peer, m_ratio, goal = row
        met = "(for scale)" if goal is None else "time %s, memory %s" % (
            "ok" if ratio <= goal else "OVER %gx" % goal, "ok" if m_ratio <= 3 else "OVER 3x")
        return "%-30s %8.2fs  %-22s %8.2fs %6.2f %6.2f %9.1f %9.1f %6.2f  %s" % (
            name, t_ours, peer, t_peer, ratio, c_ratio, m_ours, m_peer, m_ratio, met)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--only", default="", help="comma-separated command names")
    # pdftoppm beside PDF to images takes minutes a round.
    parser.add_argument("--goal-peers-only", action="store_true", help="leave out the peers shown for scale")
    options = parser.parse_args()
    bench = Bench(os.path.abspath(options.build), options.rounds,
                  set(filter(None, options.only.split(","))), options.goal_peers_only)

    work = tempfile.mkdtemp(prefix="zarvo-bench-")
    try:
        manual = ensure_manual(work)
        pdf = os.path.join(work, "manual.pdf")
        shutil.copyfile(manual, pdf)  # same folder and file system for every contender
        out = os.path.join(work, "out.pdf")
        folder = os.path.join(work, "pages")

        def fresh_folder():
            shutil.rmtree(folder, ignore_errors=True)
            os.mkdir(folder)

        def invoke(command, **arguments):
            return [bench.invoke, command, json.dumps(arguments)]

        def python(script, *args):
            return [PYTHON, "-c", script] + list(args)

        # Inputs prepared outside the timings.
        locked = os.path.join(work, "locked.pdf")
        subprocess.run(["qpdf", "--encrypt", "u", "o", "256", "--", pdf, locked], check=True)
        edited = os.path.join(work, "edited.pdf")
        subprocess.run(python(REDACT_PEER, pdf, edited, "retokenization"), check=True, stderr=subprocess.DEVNULL)
        images = [os.path.join(work, "image%d.%s" % (i, "jpg" if i % 2 else "png")) for i in range(30)]
        render = python("import sys, fitz\n"
                        "doc = fitz.open(sys.argv[1])\n"
                        "for i, path in enumerate(sys.argv[2:]):\n"
                        "    pix = doc[i * 40].get_pixmap(matrix=fitz.Matrix(2, 2), alpha=False)\n"
                        "    pix.pil_save(path, format='JPEG', quality=90) if path.endswith('.jpg') else pix.save(path)\n",
                        pdf, *images)
        subprocess.run(render, check=True)
        stamp = os.path.join(work, "stamp.pdf")
        subprocess.run(python("import sys, fitz\nd = fitz.open()\np = d.new_page(width=595.276, height=841.89)\n"
                              "p.insert_text((100, 100), 'Note', fontsize=16)\nd.save(sys.argv[1])\n", stamp),
                       check=True)
        overlays = {}
        for kind, count in (("number", 1221), ("watermark", 1221), ("sign", 1)):
            overlays[kind] = os.path.join(work, kind + "-overlay.pdf")
            subprocess.run(python(OVERLAY_MAKER, overlays[kind], kind, str(count)), check=True)

        def pages_in(path):
            return int(subprocess.run(["qpdf", "--show-npages", path], capture_output=True, text=True).stdout)

        def expect_pages(count, path=out):
            def check():
                if pages_in(path) != count:
                    sys.exit("%s has %d pages, not %d" % (path, pages_in(path), count))
            return check

        def expect_redacted(word):
            return lambda: subprocess.run(python(NO_HITS_LEFT, out, word), check=True)

        print("%s: %d bytes, %d pages; median of %d rounds, peak memory the largest of them" % (
            manual, os.path.getsize(pdf), pages_in(pdf), bench.rounds))
        # What every row pays before its tool starts: zarvo-invoke's own start
        # (the window program runs its commands without it), and for the
        # scripts the interpreter's start with their modules.
        starts = {
            "zarvo-invoke get_home_dir": [bench.invoke, "get_home_dir"],
            "python3 -c 'import pikepdf'": [PYTHON, "-c", "import pikepdf"],
            "python3 -c 'import fitz'": [PYTHON, "-c", "import fitz"],
        }
        print("machine load (1, 5, 15 min): %.1f %.1f %.1f on %d cores" % (os.getloadavg() + (os.cpu_count(),)))
        print("start-up costs: " + ", ".join("%s %.2fs" % (label, statistics.median(
            measured(command)[0] for _ in range(5))) for label, command in starts.items()))
        print(Bench.header(), flush=True)

        bench.row("redact_pdf, 6 hits", invoke("redact_pdf", filePath=pdf, outputPath=out, searchText="retokenization"),
                  [("PyMuPDF script", python(REDACT_PEER, pdf, out, "retokenization"))], goal=1.2,
                  check=expect_redacted("retokenization"))
        bench.row("redact_pdf, \"the\"", invoke("redact_pdf", filePath=pdf, outputPath=out, searchText="the"),
                  [("PyMuPDF script", python(REDACT_PEER, pdf, out, "the"))], goal=1.2, check=expect_redacted("the"))
        bench.row("get_page_count", invoke("get_page_count", filePath=pdf),
                  [("qpdf --show-npages", ["qpdf", "--show-npages", pdf])], goal=1.3)
        bench.row("merge_pdfs, manual twice", invoke("merge_pdfs", filePaths=[pdf, pdf], outputPath=out),
                  [("qpdf --empty --pages", ["qpdf", "--empty", "--pages", pdf, pdf, "--", out])],
                  check=expect_pages(2442))
        bench.row("split_pdf", invoke("split_pdf", filePath=pdf, outputDir=folder),
                  [("qpdf --split-pages", ["qpdf", "--split-pages", pdf, os.path.join(folder, "manual_page_%d.pdf")])],
                  fresh_folder, check=expect_pages(1, os.path.join(folder, "manual_page_1221.pdf")))
        bench.row("extract_pages, 5 pages",
                  invoke("extract_pages", filePath=pdf, pagesToExtract=[3, 100, 500, 900, 1200], outputPath=out),
                  [("qpdf --empty --pages", ["qpdf", "--empty", "--pages", pdf, "3,100,500,900,1200", "--", out])],
                  goal=1.3, check=expect_pages(5))
        bench.row("remove_pages, 5 pages",
                  invoke("remove_pages", filePath=pdf, pagesToRemove=[2, 100, 500, 900, 1221], outputPath=out),
                  [("qpdf --pages", ["qpdf", pdf, "--pages", pdf, "1,3-99,101-499,501-899,901-1220", "--", out])],
                  check=expect_pages(1216))
        bench.row("reorder_pages, reversed",
                  invoke("reorder_pages", filePath=pdf, newOrder=list(range(1221, 0, -1)), outputPath=out),
                  [("qpdf --empty --pages", ["qpdf", "--empty", "--pages", pdf, "z-1", "--", out])],
                  check=expect_pages(1221))
        bench.row("rotate_pages, all", invoke("rotate_pages", filePath=pdf, pages=[], degrees=90, outputPath=out),
                  [("qpdf --rotate", ["qpdf", "--rotate=+90", pdf, out])], check=expect_pages(1221))
        bench.row("compress_pdf", invoke("compress_pdf", filePath=pdf, outputPath=out),
                  [("qpdf lossless", QPDF_LOSSLESS + [pdf, out])], check=expect_pages(1221))
        bench.row("repair_pdf", invoke("repair_pdf", filePath=pdf, outputPath=out),
                  [("qpdf lossless", QPDF_LOSSLESS + [pdf, out]), ("qpdf (rewrite)", ["qpdf", pdf, out])],
                  check=expect_pages(1221))
        bench.row("crop_pdf, all pages",
                  invoke("crop_pdf", filePath=pdf, outputPath=out,
                         crop={"x": 0.1, "y": 0.1, "width": 0.8, "height": 0.8}, applyTo="all"),
                  [("qpdf (rewrite)", ["qpdf", pdf, out])], check=expect_pages(1221))
        note = [{"id": "1", "type": "text", "page": 0, "x": 100, "y": 100, "text": "Note", "fontSize": 16,
                 "color": "#ff0000", "fontFamily": "Helvetica", "bold": False, "italic": False,
                 "underline": False, "renderWidth": 800, "renderHeight": 1131}]
        bench.row("apply_pdf_edits, 1 text",
                  invoke("apply_pdf_edits", filePath=pdf, outputPath=out, annotationsJson=json.dumps(note)),
                  [("qpdf --overlay", ["qpdf", pdf, "--overlay", stamp, "--to=1", "--", out])],
                  check=expect_pages(1221))
        # The stamps' peers: a PyMuPDF script doing the whole job, and qpdf
        # laying an overlay drawn beforehand (outside the timing) over the pages.
        bench.row("add_page_numbers",
                  invoke("add_page_numbers", filePath=pdf, position="bottom-center", formatStr="Trang {n}/{total}",
                         fontSize=10, startNumber=1, outputPath=out),
                  [("PyMuPDF script", python(STAMP_PEER, pdf, out, "number", "all")),
                   ("qpdf --overlay (drawn)", ["qpdf", pdf, "--overlay", overlays["number"], "--", out])],
                  goal=1.3, check=expect_pages(1221))
        bench.row("add_watermark",
                  invoke("add_watermark", filePath=pdf, text="BẢN NHÁP", fontSize=48, opacity=0.3, rotation=45,
                         outputPath=out),
                  [("PyMuPDF script", python(STAMP_PEER, pdf, out, "watermark", "all")),
                   ("qpdf --overlay (drawn)", ["qpdf", pdf, "--overlay", overlays["watermark"], "--", out])],
                  goal=1.3, check=expect_pages(1221))
        bench.row("sign_pdf, last page",
                  invoke("sign_pdf", filePath=pdf, outputPath=out,
                         options={"signer_name": "Nguyễn Văn A", "font_style": 1, "color": "blue", "font_size": 30,
                                  "page": 1221, "x_percent": 0.6, "y_percent": 0.9}),
                  [("PyMuPDF script", python(STAMP_PEER, pdf, out, "sign", "1221")),
                   ("qpdf --overlay (drawn)", ["qpdf", pdf, "--overlay", overlays["sign"], "--to=1221", "--", out])],
                  goal=1.3, check=expect_pages(1221))
        bench.row("protect_pdf",
                  invoke("protect_pdf", filePath=pdf, userPassword="u", ownerPassword="o", allowPrinting=False,
                         allowCopying=False, outputPath=out),
                  [("qpdf --encrypt", ["qpdf", "--encrypt", "u", "o", "256", "--print=none", "--extract=n", "--",
                                       pdf, out])], goal=1.3)
        bench.row("unlock_pdf", invoke("unlock_pdf", filePath=locked, password="u", outputPath=out),
                  [("qpdf --decrypt", ["qpdf", "--decrypt", "--password=u", locked, out])], goal=1.3,
                  check=expect_pages(1221))
        bench.row("convert_to_pdfa",
                  invoke("convert_to_pdfa", filePath=pdf, outputPath=out, level={"part": 1, "conformance": "B"}),
                  [("qpdf --object-streams", ["qpdf", "--object-streams=disable", pdf, out])],
                  check=expect_pages(1221))
        bench.row("images_to_pdf, 30 images", invoke("images_to_pdf", imagePaths=images, outputPath=out),
                  [("PyMuPDF script", python(IMAGES_PEER, out, *images))], check=expect_pages(30))
        bench.row("compare_pdf", invoke("compare_pdf", fileA=pdf, fileB=edited),
                  [("pdftotext both + diff",
                    ["sh", "-c", 'pdftotext "$1" "$3/a.txt" && pdftotext "$2" "$3/b.txt";'
                     ' diff "$3/a.txt" "$3/b.txt" > /dev/null; exit 0', "sh", pdf, edited, work])])
        bench.row("generate_page_thumbnails", invoke("generate_page_thumbnails", filePath=pdf, thumbnailWidth=200),
                  [("PyMuPDF script", python(RENDER_PEER, pdf, folder, "width", "200")),
                   ("pdftoppm -scale-to-x", ["pdftoppm", "-png", "-scale-to-x", "200", "-scale-to-y", "-1", pdf,
                                             os.path.join(folder, "t")])], fresh_folder, goal=0.25)
        bench.row("pdf_to_images, PNG 150 dpi",
                  invoke("pdf_to_images", filePath=pdf, outputDir=folder, format="png", dpi=150),
                  [("PyMuPDF script", python(RENDER_PEER, pdf, folder, "dpi", "150")),
                   ("pdftoppm -r 150", ["pdftoppm", "-png", "-r", "150", pdf, os.path.join(folder, "p")])],
                  fresh_folder, goal=0.2)

        print()
        print(Bench.header())
        for row in bench.rows:
            print(Bench.format(row))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
