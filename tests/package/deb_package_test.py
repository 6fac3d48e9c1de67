"""The Debian package, built by CPack from a finished build tree and read back
with dpkg-deb: what it installs, what it depends on, that dpkg alone can
remove it, that lintian finds nothing to object to and that the package, the
metainfo and the source tree's LICENSE name the same licence.

    /usr/bin/python3 deb_package_test.py BUILD_DIR
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest
from xml.etree import ElementTree

BUILD_DIR = None
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
APP_ID = "com.zarvo.app"
LICENSE = "AGPL-3.0-or-later"

# What the program runs or reads besides the libraries it links: the
# interpreter and the tool scripts' modules, qpdf, pdftotext (redaction reads
# its output back with it), the fonts the stamps, the signatures and the
# signature preview draw with.
RUN_TIME_PACKAGES = {
    "python3",
    "python3-pikepdf",
    "python3-fitz",
    "python3-reportlab",
    "python3-pil",
    "qpdf",
    "poppler-utils",
    "fonts-dejavu-core",
    "fonts-urw-base35",
    "fonts-freefont-ttf",
}

# HTML to PDF's browser; the language picker's and the dashboard's fonts.
RECOMMENDED_PACKAGES = {"chromium", "fonts-noto-core", "fonts-noto-cjk", "fonts-noto-color-emoji"}


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


def package_names(relation_field):
    """Every package a Depends-style field names, alternatives included."""
    names = set()
    for relation in relation_field.split(","):
        for alternative in relation.split("|"):
            names.add(re.match(r"\s*([a-z0-9][a-z0-9+.-]*)", alternative).group(1))
    return names


def linked_library_packages(program):
    """The Debian packages of the shared libraries the program links."""
    needed = re.findall(r"^\s*NEEDED\s+(\S+)$", run("objdump", "-p", program), re.M)
    resolved = dict(re.findall(r"^\s*(\S+) => (/\S+)", run("ldd", program), re.M))
    candidates = {}
    for name in needed:
        if name not in resolved:
            raise AssertionError(f"{name} is not found on this system")
        # dpkg knows a file by the path its package installed it under: the
        # link or its target, in /lib or /usr/lib (merged /usr).
        paths = {resolved[name], os.path.realpath(resolved[name])}
        paths |= {re.sub(r"^/usr/lib/", "/lib/", path) for path in paths}
        paths |= {re.sub(r"^/lib/", "/usr/lib/", path) for path in paths}
        candidates[name] = paths
    every_path = sorted(set().union(*candidates.values()))
    listing = subprocess.run(["dpkg", "-S", *every_path], capture_output=True, text=True).stdout
    owner_of = {}
    for line in listing.splitlines():
        match = re.match(r"([^:,\s]+)(?::[a-z0-9]+)?: (/.*)$", line)
        if match:
            owner_of[match.group(2)] = match.group(1)
    owners = set()
    for name, paths in candidates.items():
        found = {owner_of[path] for path in paths if path in owner_of}
        if not found:
            raise AssertionError(f"no package owns {name} ({resolved[name]})")
        owners |= found
    return owners


class DebPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        out = os.path.join(cls.scratch.name, "out")
        run("cpack", "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-B", out)
        debs = [name for name in os.listdir(out) if name.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(out, debs[0])
        cls.unpacked = os.path.join(cls.scratch.name, "root")
        run("dpkg-deb", "-x", cls.deb, cls.unpacked)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).strip()

    def test_identity(self):
        self.assertEqual(self.field("Package"), "zarvo")
        self.assertEqual(self.field("Version"), "0.1.0-1")
        self.assertEqual(self.field("Architecture"), run("dpkg", "--print-architecture").strip())
        self.assertTrue(self.field("Maintainer"))
        self.assertTrue(self.field("Description"))

    def test_installs_the_program_its_entry_icons_and_metainfo_under_usr(self):
        files = sorted(
            line.split()[-1]
            for line in run("dpkg-deb", "-c", self.deb).splitlines()
            if not line.startswith("d")
        )
        self.assertEqual(
            files,
            [
                "./usr/bin/zarvo",
                f"./usr/share/applications/{APP_ID}.desktop",
                "./usr/share/doc/zarvo/changelog.Debian.gz",
                "./usr/share/doc/zarvo/copyright",
                f"./usr/share/icons/hicolor/128x128/apps/{APP_ID}.png",
                f"./usr/share/icons/hicolor/256x256/apps/{APP_ID}.png",
                f"./usr/share/icons/hicolor/32x32/apps/{APP_ID}.png",
                "./usr/share/lintian/overrides/zarvo",
                "./usr/share/man/man1/zarvo.1.gz",
                f"./usr/share/metainfo/{APP_ID}.metainfo.xml",
            ],
        )

    def test_depends_on_what_the_program_links_and_runs_and_recommends_the_browser_and_fonts(self):
        depends = package_names(self.field("Depends"))
        program = os.path.join(self.unpacked, "usr/bin/zarvo")
        self.assertLessEqual(linked_library_packages(program), depends)
        self.assertLessEqual(RUN_TIME_PACKAGES, depends)
        self.assertEqual(package_names(self.field("Recommends")), RECOMMENDED_PACKAGES)
        # Every name is a real package of this system: setup.sh installs
        # each of them, so a misspelt one shows here.
        names = sorted(depends | package_names(self.field("Recommends")))
        status = run("dpkg-query", "-W", "-f=${Package} ${Status}\n", *names)
        installed = {line.split()[0] for line in status.splitlines() if line.endswith("install ok installed")}
        self.assertEqual(set(names) - installed, set())

    def test_dpkg_alone_installs_and_removes_it(self):
        # No maintainer scripts and no configuration files: removing the
        # package takes away exactly the files it brought; the icon cache and
        # the menu are refreshed by the triggers of the packages that own them.
        members = sorted(os.listdir(self.control_dir()))
        self.assertEqual(members, ["control", "md5sums"])

    def test_lintian_reports_no_error_and_no_warning(self):
        # Informational tags are allowed only when the README names them
        # with the reason the project keeps them.
        report = subprocess.run(
            ["lintian", "--allow-root", "--display-info", "--no-tag-display-limit", self.deb],
            capture_output=True, text=True,
        )
        self.assertIn(report.returncode, (0, 1, 2), report.stderr)
        tags = re.findall(r"^([EWI]): zarvo[^:]*: (\S+)", report.stdout, re.M)
        self.assertEqual([tag for level, tag in tags if level != "I"], [], report.stdout)
        with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as readme:
            kept = set(re.findall(r"lintian info `([a-z0-9-]+)`", readme.read()))
        self.assertLessEqual({tag for level, tag in tags if level == "I"}, kept, report.stdout)

    def test_package_metainfo_and_source_tree_carry_the_same_licence(self):
        with open(os.path.join(self.unpacked, "usr/share/doc/zarvo/copyright"), encoding="utf-8") as f:
            paragraphs = f.read().split("\n\n")
        self.assertTrue(paragraphs[0].startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"))
        fields = [dict(re.findall(r"^([A-Za-z-]+): ?(.*)$", p, re.M)) for p in paragraphs]
        everything = next(f for f in fields if f.get("Files") == "*")
        self.assertEqual(everything["License"], LICENSE)
        # Every licence a Files paragraph names has its text in the file.
        texts = {
            f["License"]: p for f, p in zip(fields, paragraphs) if "License" in f and "Files" not in f
        }
        named = {f["License"] for f in fields if "Files" in f}
        self.assertEqual(named - set(texts), set())
        self.assertLessEqual({"Expat", "ISC", "OFL-1.1"}, named)  # React, lucide, the Inter font
        # The full AGPL text is the source tree's LICENSE, line for line.
        with open(os.path.join(SOURCE_DIR, "LICENSE"), encoding="utf-8") as f:
            license_lines = [line.rstrip() for line in f.read().rstrip().split("\n")]
        agpl = [line[1:].rstrip() for line in texts[LICENSE].split("\n")[1:]]
        agpl = ["" if line == "." else line for line in agpl]
        start = agpl.index(license_lines[0])
        self.assertEqual(agpl[start:], license_lines)
        self.assertIn("GNU AFFERO GENERAL PUBLIC LICENSE", license_lines[0])

        metainfo = ElementTree.parse(os.path.join(self.unpacked, f"usr/share/metainfo/{APP_ID}.metainfo.xml"))
        self.assertEqual(metainfo.findtext("project_license"), LICENSE)

    def control_dir(self):
        control = os.path.join(self.scratch.name, "control")
        if not os.path.isdir(control):
            run("dpkg-deb", "-e", self.deb, control)
        return control


if __name__ == "__main__":
    BUILD_DIR = sys.argv.pop(1)
    unittest.main()
