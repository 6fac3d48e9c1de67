#!/usr/bin/python3
"""On-demand benchmark of images_to_pdf and convert_to_pdfa.

Run from the repository root after building:
    /usr/bin/python3 bench/images_and_pdfa/bench_images_and_pdfa.py [build/zarvo-invoke]

Makes its inputs in a private temporary folder (PIL and reportlab), runs each
case a few times through zarvo-invoke and prints the median wall time and the
peak resident memory of the zarvo-invoke process. Peers run on the same
inputs for scale.
"""
import json
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import zlib

from PIL import Image
from reportlab.pdfgen import canvas

INVOKE = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/zarvo-invoke")
RUNS = 3


def timed(argv):
    """Median wall seconds and largest peak RSS (MiB) over RUNS runs, from GNU time."""
    times, peaks = [], []
    for _ in range(RUNS):
        run = subprocess.run(["/usr/bin/time", "-f", "TIME %e %M"] + argv, capture_output=True, text=True)
        line = [l for l in run.stderr.splitlines() if l.startswith("TIME ")][-1].split()
        times.append(float(line[1]))
        peaks.append(int(line[2]) / 1024)
    return statistics.median(times), max(peaks), (run.returncode, run.stdout[:200])


def make_photo(path, w, h, mode, fmt, seed):
    # A smooth gradient with some texture: compresses like a photo, not like noise.
    base = Image.linear_gradient("L").resize((w, h))
    noise = Image.effect_noise((w, h), 40 + seed)
    if mode == "L":
        img = Image.blend(base, noise, 0.3)
    else:
        r = Image.blend(base, noise, 0.3)
        g = base.rotate(90).resize((w, h))
        b = noise
        img = Image.merge("RGB", (r, g, b))
        if mode == "RGBA":
            a = Image.radial_gradient("L").resize((w, h))
            img = Image.merge("RGBA", (r, g, b, a))
    img.save(path, fmt, **({"quality": 90} if fmt == "JPEG" else {}))


def hostile_png(path, w, h):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b""))


def make_text_pdf(path, pages):
    c = canvas.Canvas(path)
    for i in range(pages):
        for line in range(40):
            c.drawString(72, 770 - line * 18, f"Page {i + 1} line {line + 1}: the quick brown fox jumps over the lazy dog")
        c.showPage()
    c.save()


def report(label, result):
    seconds, peak, (code, out) = result
    status = "ok" if code == 0 else f"answered {out.strip()}"
    print(f"{label:58s} {seconds:7.3f} s  peak {peak:7.1f} MiB  {status}")


def main():
    with tempfile.TemporaryDirectory(prefix="zarvo-bench-") as d:
        jpegs = [os.path.join(d, f"photo{i}.jpg") for i in range(30)]
        for i, p in enumerate(jpegs):
            make_photo(p, 3000, 2000, "RGB", "JPEG", i)
        pngs = [os.path.join(d, f"shot{i}.png") for i in range(20)]
        for i, p in enumerate(pngs):
            make_photo(p, 2000, 1500, "RGBA" if i % 2 else "RGB", "PNG", i)
        hostile = os.path.join(d, "huge.png")
        hostile_png(hostile, 30000, 30000)
        doc = os.path.join(d, "doc.pdf")
        make_text_pdf(doc, 500)

        def images(paths, out):
            return [INVOKE, "images_to_pdf", json.dumps({"imagePaths": paths, "outputPath": out})]

        out = os.path.join(d, "out.pdf")
        report("images_to_pdf: 30 JPEG 3000x2000", timed(images(jpegs, out)))
        report("images_to_pdf: 20 PNG 2000x1500 (half RGBA)", timed(images(pngs, out)))
        report("images_to_pdf: PNG declaring 30000x30000 (refused)", timed(images([hostile], out)))
        # The essential work of the PNG case: decode, then zlib level 6.
        report("peer: PIL decode + zlib level 6 of the same 20 PNG",
               timed(["/usr/bin/python3", "-c",
                      "import sys, zlib; from PIL import Image\n"
                      "for p in sys.argv[1:]: zlib.compress(Image.open(p).tobytes(), 6)"] + pngs))
        level = {"part": 1, "conformance": "B"}
        report("convert_to_pdfa: 500-page text PDF",
               timed([INVOKE, "convert_to_pdfa", json.dumps({"filePath": doc, "outputPath": out, "level": level})]))
        report("peer: qpdf --object-streams=disable, same PDF",
               timed(["qpdf", "--object-streams=disable", doc, out]))


if __name__ == "__main__":
    main()
