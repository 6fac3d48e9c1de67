#!/usr/bin/python3
"""Thumbnails and page images of a 100-page PDF, side by side with pdftoppm.

Run on demand (not part of the tests), after building:
    /usr/bin/python3 bench/render/render_vs_pdftoppm.py [path/to/zarvo-invoke] [runs]

Each job runs `runs` times (default 5), alternating with its pdftoppm
counterpart; the medians and their ratio (Zarvo / pdftoppm) are printed.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import fitz

HERE = os.path.dirname(os.path.abspath(__file__))
INVOKE = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build", "zarvo-invoke")
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
PAGES = 100


def make_pdf(path):
    # Letter pages with a heading, body text and a few shapes each.
    doc = fitz.open()
    for n in range(1, PAGES + 1):
        page = doc.new_page(width=612, height=792)
        page.insert_text((72, 80), "Page %d" % n, fontsize=24)
        body = "\n".join("Line %d of page %d: the quick brown fox jumps over the lazy dog." % (i, n)
                         for i in range(1, 41))
        page.insert_text((72, 120), body, fontsize=10)
        page.draw_rect(fitz.Rect(72, 600, 300, 700), color=(0, 0, 1), fill=(0.8, 0.9, 1))
        page.draw_circle((450, 650), 50, color=(1, 0, 0))
    doc.save(path)
    doc.close()


def timed(command):
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit("failed: %s\n%s%s" % (command[:3], done.stdout[:300], done.stderr[:300]))
    return elapsed, done.stdout


def compare(label, zarvo_command, peer_command, check, fresh):
    ours, theirs = [], []
    for _ in range(RUNS):
        fresh()
        elapsed, out = timed(zarvo_command)
        check(out)
        ours.append(elapsed)
        fresh()
        theirs.append(timed(peer_command)[0])
    a, b = statistics.median(ours), statistics.median(theirs)
    print("%-34s zarvo %6.3f s   pdftoppm %6.3f s   ratio %.2f" % (label, a, b, a / b))


def main():
    work = tempfile.mkdtemp(prefix="zarvo-bench-")
    try:
        pdf = os.path.join(work, "hundred.pdf")
        make_pdf(pdf)
        out_dir = os.path.join(work, "out")

        def fresh():
            shutil.rmtree(out_dir, ignore_errors=True)
            os.mkdir(out_dir)

        def thumbs_ok(out):
            items = json.loads(out)
            assert len(items) == PAGES and items[0]["width"] == 200, items[0]

        def images_ok(out):
            assert json.loads(out)["page_count"] == PAGES

        print("%d-page PDF, median of %d runs each" % (PAGES, RUNS))
        compare("thumbnails 200 px",
                [INVOKE, "generate_page_thumbnails", json.dumps({"filePath": pdf, "thumbnailWidth": 200})],
                ["pdftoppm", "-png", "-scale-to-x", "200", "-scale-to-y", "-1", pdf, os.path.join(out_dir, "t")],
                thumbs_ok, fresh)
        compare("pdf_to_images PNG 150 dpi",
                [INVOKE, "pdf_to_images",
                 json.dumps({"filePath": pdf, "outputDir": out_dir, "format": "png", "dpi": 150})],
                ["pdftoppm", "-png", "-r", "150", pdf, os.path.join(out_dir, "p")],
                images_ok, fresh)
        compare("pdf_to_images JPEG 150 dpi",
                [INVOKE, "pdf_to_images",
                 json.dumps({"filePath": pdf, "outputDir": out_dir, "format": "jpg", "dpi": 150})],
                ["pdftoppm", "-jpeg", "-jpegopt", "quality=90", "-r", "150", pdf, os.path.join(out_dir, "p")],
                images_ok, fresh)
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
