#!/usr/bin/python3
"""src/lib is the base the tools build on: nothing in it includes a header of
src/commands (a tool's declarations that the base needs live in the base).

    lib_includes_test.py SOURCE_ROOT
"""

import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
upward = []
for path in sorted((root / "src" / "lib").rglob("*")):
    if path.suffix not in (".h", ".cpp") or not path.is_file():
        continue
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if re.match(r'\s*#\s*include\s*"commands/', line):
            upward.append("%s:%d: %s" % (path.relative_to(root), number, line.strip()))
if upward:
    sys.exit("src/lib includes from src/commands:\n" + "\n".join(upward))
print("src/lib includes nothing from src/commands")
