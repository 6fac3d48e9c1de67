#!/usr/bin/python3
"""Merge and split timings of zarvo-invoke against the qpdf program.

Run on demand:  /usr/bin/python3 bench/organize/run.py [BUILD_DIR] [ROUNDS]

Merges two 500-page PDFs and splits a 200-page PDF through zarvo-invoke on
both of its paths (the pikepdf script, and in-process on QPDF with an
interpreter that lacks pikepdf), side by side with
`qpdf --empty --pages A B -- out` and `qpdf --split-pages`, and prints
medians and ratios. Goals: in-process within 1.5x of qpdf; the script within
1.5x plus the interpreter's start-up (python3 and `import pikepdf`).
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import pikepdf

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
INVOKE = os.path.join(BUILD, "zarvo-invoke")


def make_pdf(path, pages, label):
    """Pages with a line of text each and a shared font, like a typical report."""
    pdf = pikepdf.Pdf.new()
    font = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                                BaseFont=pikepdf.Name.Helvetica))
    resources = pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=font))
    for n in range(1, pages + 1):
        lines = b"".join(b"BT /F1 11 Tf 50 %d Td (%s page %d line %d of a longer body text) Tj ET\n"
                         % (760 - 14 * i, label.encode(), n, i) for i in range(40))
        page = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Page, MediaBox=[0, 0, 612, 792],
                                                    Resources=resources, Contents=pdf.make_stream(lines)))
        pdf.pages.append(pikepdf.Page(page))
    pdf.save(path)


def timed(command, before=None):
    if before:
        before()
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode not in (0, 3):
        sys.exit("failed: %s\n%s%s" % (" ".join(command), done.stdout.decode(), done.stderr.decode()))
    return elapsed


def compare(qpdf, script, in_process, in_process_alone, before=None):
    """Runs the contenders side by side in every round (so load from
    elsewhere hits them alike) and gives medians of the times and of the
    per-round ratios to qpdf; the script's second ratio leaves out the
    interpreter's start-up of the same round."""
    rows = []
    for _ in range(ROUNDS):
        startup = timed(["/usr/bin/python3", "-c", "import pikepdf"])
        q = timed(qpdf, before)
        s = timed(script, before)
        p = timed(in_process, before)
        a = timed(in_process_alone, before)
        rows.append((startup, q, s, p, a, s / q, (s - startup) / q, p / q, a / q))
    return [statistics.median(column) for column in zip(*rows)]


def main():
    work = tempfile.mkdtemp(prefix="zarvo-bench-")
    try:
        a, b, c = (os.path.join(work, name) for name in ("a.pdf", "b.pdf", "c.pdf"))
        make_pdf(a, 500, "Alpha")
        make_pdf(b, 500, "Beta")
        make_pdf(c, 200, "Gamma")
        no_pikepdf = os.path.join(work, "python-without-pikepdf")
        with open(no_pikepdf, "w") as f:
            f.write('#!/bin/sh\nexec /usr/bin/python3 -S "$@"\n')
        os.chmod(no_pikepdf, 0o755)
        out = os.path.join(work, "out.pdf")
        pages_dir = os.path.join(work, "pages")

        def fresh_pages_dir():
            shutil.rmtree(pages_dir, ignore_errors=True)
            os.mkdir(pages_dir)

        merge_args = '{"filePaths":["%s","%s"],"outputPath":"%s"}' % (a, b, out)
        split_args = '{"filePath":"%s","outputDir":"%s"}' % (c, pages_dir)
        def invoke(python, command, args):
            return [INVOKE] + (["--python=" + python] if python else []) + [command, args]

        rows = [
            ("merge 2 x 500 pages", compare(["qpdf", "--empty", "--pages", a, b, "--", out],
                                            invoke(None, "merge_pdfs", merge_args),
                                            invoke(no_pikepdf, "merge_pdfs", merge_args),
                                            invoke("/bin/false", "merge_pdfs", merge_args))),
            ("split 200 pages", compare(["qpdf", "--split-pages", c, os.path.join(pages_dir, "c.pdf")],
                                        invoke(None, "split_pdf", split_args),
                                        invoke(no_pikepdf, "split_pdf", split_args),
                                        invoke("/bin/false", "split_pdf", split_args),
                                        fresh_pages_dir)),
        ]
        print("medians of %d rounds; su = start-up of python3 with import pikepdf; in-process runs after a"
              " python3 without pikepdf failed, alone after an interpreter that fails at once" % ROUNDS)
        print("%-20s %7s %7s %7s %10s %7s %9s %10s %12s %9s" % (
            "task", "su", "qpdf", "script", "in-process", "alone", "script/q", "(s-su)/q", "in-process/q",
            "alone/q"))
        for name, values in rows:
            print("%-20s %6.3fs %6.3fs %6.3fs %9.3fs %6.3fs %9.2f %10.2f %12.2f %9.2f" % ((name,) + tuple(values)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
