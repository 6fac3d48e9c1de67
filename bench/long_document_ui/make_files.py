#!/usr/bin/python3
"""Makes the bench's hard files into a folder (argument 1), each once:

  heavy.pdf      50 pages, each of 40,000 stroked paths (drawing, not text)
  photos.pdf     300 pages, each one 3000x4000 photo-like JPEG (about 1 GB)
  thousands.pdf  TeX manuals of texlive-latex-base-doc merged, about 4,000 pages
  two_photos.pdf 2 pages of such photos (about 5 MB, within the compress preview's limit)

Prints each path. Needs /usr/bin/python3 with Pillow, and qpdf."""
import glob
import io
import os
import random
import subprocess
import sys
import zlib

from PIL import Image, ImageDraw, ImageFilter


def write_pdf(path, pages):
    """pages: list of (content bytes, resources text, [(object text, stream bytes)]) ;
    resources may name the extra objects as {0}, {1}, ... by their order."""
    objects = [None, None]  # 1 catalog, 2 page tree
    kids = []
    for content, resources, extras in pages:
        numbers = []
        for head, data in extras:
            objects.append((head, data))
            numbers.append(len(objects))
        objects.append(("<< /Filter /FlateDecode >>", zlib.compress(content, 6)))
        content_number = len(objects)
        objects.append(("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources "
                        + resources.format(*numbers) + " /Contents %d 0 R >>" % content_number, None))
        kids.append(len(objects))
    objects[0] = ("<< /Type /Catalog /Pages 2 0 R >>", None)
    objects[1] = ("<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % k for k in kids), len(kids)), None)
    with open(path + ".part", "wb") as out:
        out.write(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for number, (head, data) in enumerate(objects, 1):
            offsets.append(out.tell())
            if data is None:
                out.write(b"%d 0 obj\n%s\nendobj\n" % (number, head.encode()))
            else:
                head = head[:-2] + " /Length %d >>" % len(data)
                out.write(b"%d 0 obj\n%s\nstream\n" % (number, head.encode()) + data + b"\nendstream\nendobj\n")
        xref = out.tell()
        out.write(b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1))
        for offset in offsets:
            out.write(b"%010d 00000 n \n" % offset)
        out.write(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref))
    os.replace(path + ".part", path)


def heavy(path):
    rng = random.Random(1)
    pages = []
    for _ in range(50):
        ops = []
        for _ in range(40000):
            x, y = rng.uniform(20, 575), rng.uniform(20, 822)
            ops.append("%.1f %.1f %.1f RG %.1f %.1f m %.1f %.1f l %.1f %.1f l S" % (
                rng.random(), rng.random(), rng.random(), x, y,
                x + rng.uniform(-30, 30), y + rng.uniform(-30, 30), x + rng.uniform(-30, 30), y + rng.uniform(-30, 30)))
        pages.append(("0.5 w\n".encode() + "\n".join(ops).encode(), "<< >>", []))
    write_pdf(path, pages)


def photo(seed):
    rng = random.Random(seed)
    small = Image.new("RGB", (60, 80))
    small.putdata([(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(60 * 80)])
    picture = small.resize((3000, 4000), Image.BICUBIC)
    noise = Image.effect_noise((3000, 4000), 40).convert("RGB")
    picture = Image.blend(picture, noise, 0.25).filter(ImageFilter.SMOOTH)
    data = io.BytesIO()
    picture.save(data, format="JPEG", quality=90)
    return data.getvalue()


def photos(path, count=300):
    jpegs = [photo(seed) for seed in range(min(count, 12))]
    pages = []
    for number in range(count):
        image = ("<< /Type /XObject /Subtype /Image /Width 3000 /Height 4000 /ColorSpace /DeviceRGB"
                 " /BitsPerComponent 8 /Filter /DCTDecode >>", jpegs[number % len(jpegs)])
        pages.append((b"q 595 0 0 842 0 0 cm /Im0 Do Q", "<< /XObject << /Im0 {0} 0 R >> >>", [image]))
    write_pdf(path, pages)


def thousands(path, wanted=4000):
    manuals = sorted(glob.glob("/usr/share/doc/texlive-doc/latex/**/*.pdf", recursive=True))
    chosen, total = [], 0
    while total < wanted:
        for manual in manuals:
            if total >= wanted:
                break
            run = subprocess.run(["qpdf", "--show-npages", manual], capture_output=True, text=True)
            if run.returncode not in (0, 3) or not run.stdout.strip().isdigit():
                continue
            chosen.append(manual)
            total += int(run.stdout)
    subprocess.run(["qpdf", "--empty", "--warning-exit-0", "--pages", *chosen, "--", path + ".part"], check=True)
    os.replace(path + ".part", path)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, make in (("heavy.pdf", heavy), ("photos.pdf", photos), ("thousands.pdf", thousands),
                       ("two_photos.pdf", lambda path: photos(path, 2))):
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            make(path)
        print(path)


main()
