#!/usr/bin/python3
"""Compression benchmark, run on demand (not part of the tests).

Builds a text-heavy and an image-heavy PDF of a few MB, then compresses each
with Zarvo's compress_pdf (through zarvo-invoke), with
`qpdf --object-streams=generate --compress-streams=y` and with Ghostscript's
pdfwrite, and prints the median time and the output size of each, with the
ratios to Zarvo's.

    /usr/bin/python3 bench/compress/compress_bench.py [path/to/zarvo-invoke] [runs]

Needs Debian's python3-pikepdf and python3-pil, qpdf and ghostscript.
"""

import io
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

import pikepdf
from PIL import Image

WORDS = ("invoice amount total customer address payment due date order item quantity price tax "
         "shipping account balance report summary period revenue cost margin forecast").split()


def make_text_heavy(path, pages=800):
    rng = random.Random(1)
    pdf = pikepdf.new()
    font = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                                BaseFont=pikepdf.Name.Helvetica))
    for _ in range(pages):
        lines = []
        for row in range(60):
            text = " ".join(rng.choice(WORDS) for _ in range(10))
            lines.append("BT /F1 9 Tf 40 %d Td (%s) Tj ET" % (770 - row * 12, text))
        page = pdf.add_blank_page(page_size=(612, 792))
        page.Resources = pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=font))
        page.Contents = pdf.make_stream("\n".join(lines).encode())
    pdf.save(path, compress_streams=False, object_stream_mode=pikepdf.ObjectStreamMode.disable)


def gradient_image(seed, size=480):
    rng = random.Random(seed)
    image = Image.new("RGB", (size, size))
    base = [rng.randrange(256) for _ in range(3)]
    image.putdata([((base[0] + x) % 256, (base[1] + y) % 256, (base[2] + (x ^ y)) % 256)
                   for y in range(size) for x in range(size)])
    return image


def make_image_heavy(path, pages=24):
    """Half the pages carry a raw (unfiltered) RGB image, half a JPEG one, as
    scanned and exported documents do."""
    pdf = pikepdf.new()
    for i in range(pages):
        image = gradient_image(i)
        if i % 2:
            buffer = io.BytesIO()
            image.save(buffer, format="JPEG", quality=90)
            xobject = pdf.make_stream(buffer.getvalue(), Filter=pikepdf.Name.DCTDecode)
        else:
            xobject = pdf.make_stream(image.tobytes())
        xobject.Type = pikepdf.Name.XObject
        xobject.Subtype = pikepdf.Name.Image
        xobject.Width, xobject.Height = image.size
        xobject.ColorSpace = pikepdf.Name.DeviceRGB
        xobject.BitsPerComponent = 8
        page = pdf.add_blank_page(page_size=(612, 792))
        page.Resources = pikepdf.Dictionary(XObject=pikepdf.Dictionary(Im0=xobject))
        page.Contents = pdf.make_stream(b"q 480 0 0 480 66 156 cm /Im0 Do Q")
    pdf.save(path, compress_streams=False, object_stream_mode=pikepdf.ObjectStreamMode.disable)


def timed(command, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        times.append(time.perf_counter() - start)
        if done.returncode not in (0, 3):  # qpdf: 3 is success with warnings
            raise SystemExit("failed: %s\n%s%s" % (" ".join(command), done.stdout.decode(), done.stderr.decode()))
    return statistics.median(times)


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    invoke = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "zarvo-invoke")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory(prefix="zarvo-bench-") as work:
        inputs = {"text-heavy": os.path.join(work, "text.pdf"), "image-heavy": os.path.join(work, "images.pdf")}
        make_text_heavy(inputs["text-heavy"])
        make_image_heavy(inputs["image-heavy"])
        print("median of %d runs each\n" % runs)
        print("%-12s %-8s %10s %12s %9s %11s %11s" % ("input", "tool", "time (s)", "size (B)", "of input",
                                                      "time/zarvo", "size/zarvo"))
        for name, source in inputs.items():
            out = os.path.join(work, "out.pdf")
            commands = {
                "zarvo": [invoke, "compress_pdf", json.dumps({"filePath": source, "outputPath": out})],
                "qpdf": ["qpdf", "--object-streams=generate", "--compress-streams=y", source, out],
                "gs": ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                       "-sOutputFile=" + out, source],
            }
            results = {}
            for tool, command in commands.items():
                seconds = timed(command, runs)
                results[tool] = (seconds, os.path.getsize(out))
            source_size = os.path.getsize(source)
            base_time, base_size = results["zarvo"]
            for tool, (seconds, size) in results.items():
                print("%-12s %-8s %10.3f %12d %8.1f%% %11.2f %11.2f" % (
                    name, tool, seconds, size, 100.0 * size / source_size, seconds / base_time, size / base_size))
            print("%-12s %-8s %10s %12d" % (name, "input", "", source_size))


if __name__ == "__main__":
    main()
