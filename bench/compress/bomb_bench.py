#!/usr/bin/python3
"""Decompression-bomb benchmark, run on demand (not part of the tests).

Builds a PDF of a few kilobytes whose one image is two Flate layers over
1 GiB of zeros, then compresses and repairs it with Zarvo (through
zarvo-invoke, compress_pdf and repair_pdf) and compresses it with
`qpdf --object-streams=generate --compress-streams=y`, the same job. Prints
for each the median wall time, user+system CPU time and peak memory (the
largest resident size of the process, from /usr/bin/time), and Zarvo's time
as a multiple of qpdf's, measured in the same run.

    /usr/bin/python3 bench/compress/bomb_bench.py [path/to/zarvo-invoke] [runs] [GiB]

Needs qpdf and /usr/bin/time (Debian's `time`).
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import zlib

MIB = 1 << 20


def zlib_zeros(size):
    """A zlib stream of `size` zero bytes (whole MiB) without deflating them
    all: after a full flush every further MiB deflates to the same bytes."""
    compressor = zlib.compressobj(9)
    zeros = bytes(MIB)
    first = compressor.compress(zeros) + compressor.flush(zlib.Z_FULL_FLUSH)
    again = compressor.compress(zeros) + compressor.flush(zlib.Z_FULL_FLUSH)
    end = compressor.flush(zlib.Z_FINISH)
    assert first[2:] == again, "a full flush did not repeat"
    adler = ((size % 65521) << 16) | 1  # of zeros: the sum stays 1, the sum of sums is the length
    return first + again * (size // MIB - 1) + end[:-4] + adler.to_bytes(4, "big")


def make_bomb(path, size):
    image = zlib.compress(zlib_zeros(size), 9)
    width = 16384
    content = b"BT /F1 24 Tf 72 700 Td (Bomb page) Tj ET\nq 200 0 0 100 72 500 cm /Im0 Do Q\n"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /MediaBox [0 0 612 792] /Parent 2 0 R /Resources << /Font << /F1 6 0 R >> "
        b"/XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 8 "
        b"/Filter [/FlateDecode /FlateDecode] /Length %d >>\nstream\n" % (width, size // width, len(image))
        + image + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    out = b"%PDF-1.7\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as file:
        file.write(out)


def measured(command):
    """Wall seconds, CPU seconds and peak resident MiB of one run."""
    done = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M"] + command, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    if done.returncode not in (0, 3):  # qpdf: 3 is success with warnings
        raise SystemExit("failed: %s\n%s%s" % (" ".join(command), done.stdout.decode(), done.stderr.decode()))
    wall, user, system, peak_kib = done.stderr.decode().strip().splitlines()[-1].split()
    return float(wall), float(user) + float(system), int(peak_kib) / 1024


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    invoke = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "zarvo-invoke")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    gib = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    with tempfile.TemporaryDirectory(prefix="zarvo-bench-") as work:
        source, out = os.path.join(work, "bomb.pdf"), os.path.join(work, "out.pdf")
        make_bomb(source, gib << 30)
        print("input: %d bytes, one image of %d GiB of zeros under two Flate layers; median of %d runs\n"
              % (os.path.getsize(source), gib, runs, ))
        commands = {
            "zarvo compress": [invoke, "compress_pdf", json.dumps({"filePath": source, "outputPath": out})],
            "zarvo repair": [invoke, "repair_pdf", json.dumps({"filePath": source, "outputPath": out})],
            "qpdf": ["qpdf", "--object-streams=generate", "--compress-streams=y", source, out],
        }
        results = {}
        for tool, command in commands.items():
            samples = [measured(command) for _ in range(runs)]
            results[tool] = tuple(statistics.median(s[i] for s in samples) for i in range(3))
        qpdf_wall = results["qpdf"][0]
        print("%-15s %9s %9s %10s %10s" % ("tool", "wall (s)", "CPU (s)", "peak (MiB)", "wall/qpdf"))
        for tool, (wall, cpu, peak) in results.items():
            print("%-15s %9.2f %9.2f %10.1f %10.3f" % (tool, wall, cpu, peak, wall / qpdf_wall))
        print("\nload average: %.1f %.1f %.1f on %d cores" % (os.getloadavg() + (os.cpu_count(),)))


if __name__ == "__main__":
    main()
