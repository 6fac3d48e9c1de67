"""The README against the tree: its package table lists exactly what
scripts/setup.sh installs, and every folder or file its layout names exists.

    /usr/bin/python3 readme_test.py
"""

import os
import re
import unittest

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def read(relative_path):
    with open(os.path.join(SOURCE_DIR, relative_path), encoding="utf-8") as f:
        return f.read()


def setup_packages():
    """The names in setup.sh's `packages=( ... )` list, comments left out."""
    body = re.search(r"^packages=\((.*?)^\)", read("scripts/setup.sh"), re.M | re.S).group(1)
    names = []
    for line in body.splitlines():
        names += line.split("#", 1)[0].split()
    return names


def readme_section(title):
    text = read("README.md")
    start = text.index(f"\n## {title}\n")
    end = text.find("\n## ", start + 1)
    return text[start : end if end >= 0 else len(text)]


def readme_packages():
    """The first column of the README's package table."""
    text = read("README.md")
    table = text[text.index("| packages | why |") :].split("\n\n", 1)[0]
    names = []
    for row in table.splitlines()[2:]:
        names += [name.strip() for name in row.split("|")[1].split(",")]
    return names


class ReadmeTest(unittest.TestCase):
    def test_package_table_lists_what_setup_installs(self):
        in_setup, in_readme = setup_packages(), readme_packages()
        self.assertGreater(len(in_setup), 10)  # the list was found
        self.assertEqual(sorted(set(in_readme) - set(in_setup)), [], "in the README, not in setup.sh")
        self.assertEqual(sorted(set(in_setup) - set(in_readme)), [], "in setup.sh, not in the README")
        self.assertEqual(len(in_readme), len(set(in_readme)), "listed twice in the README")

    def test_layout_names_what_is_in_the_tree(self):
        layout = readme_section("Layout")
        # Paths in backticks: a folder or file of the tree ("src/lib", "ui/",
        # "LICENSE"); patterns such as "src/commands/<unit>" are left out.
        paths = {p.rstrip("/") for p in re.findall(r"`([A-Za-z0-9_./]+)`", layout) if "/" in p or p.isupper()}
        missing = sorted(p for p in paths if not os.path.exists(os.path.join(SOURCE_DIR, p)))
        self.assertEqual(missing, [])
        # The folders under src/commands that are no tool unit, and every
        # folder of tests/, are named.
        self.assertLessEqual({"src/commands/shared", "src/commands/pdf_preview", "LICENSE"}, paths)
        tests = os.path.join(SOURCE_DIR, "tests")
        for folder in sorted(os.listdir(tests)):
            if os.path.isdir(os.path.join(tests, folder)) and folder != "__pycache__":
                self.assertIn(f"tests/{folder}", paths)


if __name__ == "__main__":
    unittest.main()
