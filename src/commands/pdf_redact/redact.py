# Blacks out every occurrence of one or more texts and removes the text under
# them for good. Arguments: input path, output path, then the search texts,
# each redacted in turn in what the ones before it left.
# The texts are also removed from every other text the file holds: document
# information, XMP metadata, bookmark titles, annotation texts and authors,
# link addresses, form field values, defaults and tooltips (whose widgets are
# drawn anew), and the texts of the structure tree's elements.
# Prints "OK:<occurrences>:<page count>:<attachments removed>" once the
# output is saved, the occurrences counting every place a page drew one of
# the texts: its own content, a free-text box, a form field's widget.
import bisect
import functools
import html
import os
import re
import string
import sys
import unicodedata

BLACK = (0, 0, 0)

# Texts of an annotation besides its appearance: what it says, its author,
# its subject and its rich-text form.
ANNOTATION_TEXTS = ("Contents", "T", "Subj")
RICH_TEXT = "RC"
# Texts of a form field that a reader shows: its value, the value a reset
# brings back, its tooltip.
FIELD_TEXTS = ("V", "DV", "TU")
# Texts of a structure element that screen readers speak or readers show:
# alternate text, replacement text, title, expansion of an abbreviation.
STRUCTURE_TEXTS = ("Alt", "ActualText", "T", "E")

# How far down a bookmark tree is followed; real ones are a few levels deep.
MAX_BOOKMARKS = 1_000_000
# How far up a form field's parents are followed.
MAX_FIELD_PARENTS = 64
# How many form fields are followed from the form's list of fields.
MAX_FIELDS = 1_000_000

# MuPDF removes every glyph whose box (its advance across, the font's whole
# ascent and descent up and down) touches a redaction area. A hit that the
# page search gives has that whole height too, so on closely set lines it
# reaches into the boxes of the lines above and below, and their letters
# would go with it. Each hit is redacted through a thin band inside it
# instead: short of its ends, at a height that no other line's box reaches.
BAND_INSET = 0.1  # of the hit's height, off each end
BAND_HALF_HEIGHT = 0.05  # of the hit's height
# A letter read out of a ligature after its first (the i of the fi glyph)
# is placed at the glyph's end with no width: a hit made of such letters is
# widened back into the glyph by this much of its height.
LIGATURE_REACH = 0.2
# The rows (in points) that file a page's words, so those near a hit are
# found without going through the whole page.
ROW = 16.0
MAX_ROWS = 64  # a word taller than this is checked for every hit


def version_of(fitz):
    parts = []
    for part in str(getattr(fitz, "VersionBind", "0")).split(".")[:2]:
        digits = "".join(c for c in part if c.isdigit())
        parts.append(int(digits or 0))
    return tuple(parts)


# The page's text is read wherever it is drawn: text outside the crop box is
# not shown, but every reader reads it (MuPDF keeps only what touches the
# crop box otherwise).
WHOLE_PLANE = (-1e6, -1e6, 1e6, 1e6)


def search_flags(fitz):
    """The page search's options: ligatures read as their letters (a word set
    with the fi or fl glyph is found), a word broken at a line end by a hyphen
    joined, and text beyond the media box searched too."""
    return fitz.TEXT_DEHYPHENATE | fitz.TEXT_PRESERVE_WHITESPACE


def redact_with_public_calls(fitz, page, bands, covers):
    for band in bands:
        page.add_redact_annot(band, fill=False)
    page.apply_redactions(images=2)
    cover(fitz, page, covers)


def cover(fitz, page, rects):
    """Black boxes over the rectangles, as one drawing added on top of the
    page once: a drawing per box would rewrite the page's content once per
    box. It is what PyMuPDF's Shape draws (draw_rect for each, then a black
    fill), written here without the bookkeeping Shape does for every box,
    which on a long document costs more than the drawing."""
    if not rects:
        return
    to_pdf = ~page.transformation_matrix
    boxes = []
    for rect in rects:
        x, y = fitz._fitz.util_transform_point((rect.x0, rect.y1), to_pdf)  # the lower left corner
        size = (rect.x1 - rect.x0 if rect.x1 > rect.x0 else 0, rect.y1 - rect.y0 if rect.y1 > rect.y0 else 0)
        boxes.append("%g %g %g %g re\n" % fitz.JM_TUPLE((x, y) + size))
    drawing = "\nq\n%sh\n%sf\nQ\n" % ("".join(boxes), fitz.ColorCode(BLACK, "f"))
    # An empty stream first, then its content compressed, as Shape does.
    xref = fitz.TOOLS._insert_contents(page, b" ", True)
    page.parent.update_stream(xref, drawing.encode())


def redact_with_inner_calls(fitz, page, bands, covers):
    """What add_redact_annot and apply_redactions of PyMuPDF 1.21 do, without
    their Python wrappers, which fail in Debian's build of it ("'SwigPyObject'
    object has no attribute 'parent'") and leave its bindings broken after.
    Like those wrappers, the annotations are made on the unrotated page; MuPDF
    removes what lies under them and the black boxes are drawn here."""
    rotation = page.rotation
    if rotation:
        page.set_rotation(0)
    try:
        for band in bands:
            page._add_redact_annot(band, fill=BLACK)
        page._apply_redactions(2)  # 2: blank out the covered parts of images
        cover(fitz, page, covers)
    finally:
        if rotation:
            page.set_rotation(rotation)


class NearbyWords:
    """The boxes of a page's words in the rows of the page that the hits
    reach, filed by row."""

    def __init__(self, words, hits):
        self.rows = {row: [] for hit in hits for row in self._rows(hit.y0, hit.y1)}
        self.tall = []
        for x0, y0, x1, y1, *_ in words:
            first, last = int(y0 // ROW), int(y1 // ROW)
            if last - first > MAX_ROWS:
                self.tall.append((x0, y0, x1, y1))
                continue
            for row in range(first, last + 1):
                if row in self.rows:
                    self.rows[row].append((x0, y0, x1, y1))

    @staticmethod
    def _rows(y0, y1):
        return range(int(y0 // ROW), int(y1 // ROW) + 1)

    def near(self, rect):
        """The words in the rows that the rectangle reaches (a word may come
        twice)."""
        found = list(self.tall)
        for row in self._rows(rect.y0, rect.y1):
            found += self.rows.get(row, ())
        return found


def free_heights(low, high, taken):
    """The stretches of [low, high] that none of the taken stretches covers."""
    free, at = [], low
    for start, end in sorted(taken):
        if start > at:
            free.append((at, start))
        at = max(at, end)
    if at < high:
        free.append((at, high))
    return free


def with_width(fitz, hit):
    if hit.x1 > hit.x0:
        return hit
    return fitz.Rect(hit.x0 - LIGATURE_REACH * (hit.y1 - hit.y0), hit.y0, hit.x0, hit.y1)


def band_and_cover(fitz, hit, nearby, ends_of=lambda before, after: (None, None)):
    """The redaction band for one hit, and the black box shown over it: the
    part of the hit's height that no word of another line reaches. Across,
    for a hit inside a longer word, the band runs between the middles of the
    hit's first and last glyphs (`ends_of`) where they are known: a glyph of
    the rest of the word drawn into the hit's box is spared unless it
    reaches past such a middle."""
    hit = with_width(fitz, hit)
    height, width = hit.y1 - hit.y0, hit.x1 - hit.x0
    if height <= 0 or width <= 0:
        return hit, hit
    middle = (hit.y0 + hit.y1) / 2
    taken, letters_before, letters_after = [], False, False
    for x0, y0, x1, y1 in nearby.near(hit):
        if x1 <= hit.x0 or x0 >= hit.x1 or y1 <= hit.y0 or y0 >= hit.y1:
            continue
        if y0 <= middle <= y1 and hit.y0 <= (y0 + y1) / 2 <= hit.y1:
            # A word of the hit's own line: the band stops short of it.
            letters_before = letters_before or x0 < hit.x0 - 0.1
            letters_after = letters_after or x1 > hit.x1 + 0.1
            continue
        taken.append((max(y0, hit.y0), min(y1, hit.y1)))
    free = free_heights(hit.y0, hit.y1, taken)
    if not free:
        # Lines drawn over each other: the hit goes whatever it touches.
        low, high = hit.y0, hit.y1
    else:
        low, high = min(free, key=lambda s: 0 if s[0] <= middle <= s[1] else min(abs(s[0] - middle), abs(s[1] - middle)))
    half = min(BAND_HALF_HEIGHT * height, (high - low) / 4)
    y = min(max(middle, low + half), high - half)
    inset = min(BAND_INSET * height, width / 4)
    left, right = hit.x0 + inset, hit.x1 - inset
    if letters_before or letters_after:
        first, last = ends_of(letters_before, letters_after)
        left = max(hit.x0, first) if first is not None else left
        right = min(hit.x1, last) if last is not None else right
        if right - left < BAND_INSET * width:
            middle_x = (left + right) / 2
            left, right = middle_x - BAND_INSET * width / 2, middle_x + BAND_INSET * width / 2
    band = fitz.Rect(left, y - half, right, y + half)
    return band, fitz.Rect(hit.x0, low, hit.x1, high)


def as_mupdf_compares(text):
    """The text as MuPDF's search compares it: ASCII letters in lower case,
    every other letter as it is."""
    return text.translate(ASCII_LOWER)


ASCII_LOWER = str.maketrans(string.ascii_uppercase, string.ascii_lowercase)


class GlyphBoxes:
    """The boxes of single letters on a page, as MuPDF's search finds them,
    read once a letter (in either case, which that search does not tell
    apart) and sorted by where they start (or end) across."""

    def __init__(self, fitz, textpage):
        self.fitz, self.textpage, self.found, self.sorted = fitz, textpage, {}, {}

    def _boxes(self, letter, at_end):
        letter = as_mupdf_compares(letter)
        if letter not in self.found:
            # The bare search: the wrapper makes an object of every point of
            # every hit, which for a common letter costs more than the search.
            boxes = [(min(ax, bx, cx, dx), min(ay, by, cy, dy), max(ax, bx, cx, dx), max(ay, by, cy, dy))
                     for (ax, ay), (bx, by), (cx, cy), (dx, dy) in self.fitz._fitz.TextPage_search(
                         self.textpage, letter, 0, 1) or ()]
            self.found[letter] = [box for box in boxes if box[2] > box[0]]
        if (letter, at_end) not in self.sorted:
            boxes = sorted((box[2] if at_end else box[0],) + box for box in self.found[letter])
            self.sorted[letter, at_end] = [box[0] for box in boxes], boxes
        return self.sorted[letter, at_end]

    def middle(self, letter, hit, x, at_end):
        """The middle, across, of the glyph of the letter that starts (or, at
        the end, ends) the hit at x; None when none does."""
        if not letter or letter.isspace():
            return None
        edges, boxes = self._boxes(letter, at_end)
        for index in range(bisect.bisect_left(edges, x - 0.05), len(edges)):
            edge, x0, y0, x1, y1 = boxes[index]
            if edge > x + 0.05:
                break
            if y0 < hit.y1 and y1 > hit.y0:
                return (x0 + x1) / 2
        return None

    def ends(self, hit, piece, first=True, last=True):
        """The middles of the first and last glyphs of a hit that shows the
        piece of text, each looked up only when asked for; None for one not
        known."""
        if not piece:
            return None, None
        return (self.middle(piece[0], hit, hit.x0, False) if first else None,
                self.middle(piece[-1], hit, hit.x1, True) if last else None)


# Marks that combine with the letter before them (accents, Hebrew and Arabic
# points): a letter and its marks are folded together, as one.
COMBINING = "".join(chr(c) for c in range(0x300, 0x10000) if unicodedata.combining(chr(c)))
COMBINING_CLASS = "[" + re.escape(COMBINING) + "]"
# Runs of ASCII letters that no mark follows fold one for one; anything else
# goes a letter with its marks at a time.
CLUSTERS = re.compile(r"(?:[\x00-\x7f](?!%s))+|.%s*" % (COMBINING_CLASS, COMBINING_CLASS), re.S)


def folded(text):
    """The text as the search compares it: compatibility forms read as their
    letters (a ligature as its letters), every letter case folded, and the
    composed form, so precomposed and decomposed letters compare equal."""
    return unicodedata.normalize("NFC", unicodedata.normalize("NFKC", text).casefold())


def folded_with_origins(text):
    """The folded text, and a function that gives, for a position in it,
    where the letter it came from starts and ends in the text."""
    parts, offsets, pieces, at = [], [], [], 0
    for run in CLUSTERS.finditer(text):
        start, end = run.span()
        ascii = run.group().isascii()
        key = text[start:end].lower() if ascii else folded(run.group())
        parts.append(key)
        offsets.append(at)
        pieces.append((start, end, ascii))
        at += len(key)

    def origin(position):
        index = bisect.bisect_right(offsets, position) - 1
        start, end, ascii = pieces[index]
        if ascii:  # folded letter for letter
            start += position - offsets[index]
            end = start + 1
        return start, end

    return "".join(parts), origin


def is_right_to_left(text):
    return any(unicodedata.bidirectional(c) in ("R", "AL") for c in text)


def page_patterns(needle):
    """Patterns that find the text in a page's folded text: any run of white
    space (a line break among them) for a run of white space, a word broken
    by a hyphen at a line end for the whole word, and, for a right-to-left
    text, its letters in the order they are drawn too."""
    key = folded(needle)
    forms = [key]
    if is_right_to_left(key):
        forms.append(reversed_letters(key))
    patterns = []
    for form in forms:
        pieces = []
        for piece in re.split(r"(\s+)", form):
            if not piece:
                continue
            if piece.isspace():
                pieces.append(r"\s+")
            else:
                pieces.append(r"(?:-\n)?".join(re.escape(c) for c in piece))
        patterns.append(re.compile("".join(pieces)))
    return patterns


def reversed_letters(text):
    """The text's letters, each with its marks, in the opposite order."""
    letters = re.findall(".%s*" % COMBINING_CLASS, text, re.S)
    return "".join(reversed(letters))


# Letters a reader may write as two, or without their stroke, that no
# Unicode decomposition takes apart.
LOOSE_LETTERS = str.maketrans({"æ": "ae", "œ": "oe", "ø": "o", "đ": "d", "ð": "d", "ł": "l", "ß": "ss", "ı": "i",
                               "þ": "th", "ħ": "h", "ŧ": "t", "ĳ": "ij"})
# Marks, accents set as letters of their own, and invisible format marks.
NOT_LOOSE = re.compile("[%s]" % re.escape("".join(
    chr(c) for c in range(0x80, 0x10000) if unicodedata.category(chr(c)) in ("Mn", "Me", "Sk", "Lm", "Cf"))))


def loosely(text):
    """The text without accents or marks, in one letter case, white space
    runs as one space: what another reader may make of the same glyphs."""
    text = unicodedata.normalize("NFKD", text.casefold()).translate(LOOSE_LETTERS)
    return re.sub(r"\s+", " ", NOT_LOOSE.sub("", text.replace("-\n", "")))


NOT_ASCII = re.compile(r"[^\x00-\x7f]")


@functools.lru_cache(maxsize=None)
def reads_apart_from_ascii(character):
    """Whether a character beyond ASCII stays one of its own when read
    loosely: no letter, space or mark of ASCII comes of it, it is not
    dropped, and it is not the glyph MuPDF could not read."""
    loose = loosely(character)
    return bool(loose) and character != "\ufffd" and not any(c.isascii() for c in loose)


class LooseTerm:
    """A term read loosely (see loosely), where a glyph MuPDF could not map
    to a letter (U+FFFD) may be any of its letters. An ASCII term on a page
    whose text is ASCII, but for characters that stay apart from ASCII when
    read loosely (quotes, dashes, letters of other scripts), reads the same
    either way."""

    def __init__(self, needle):
        forms = [loosely(needle)]
        if is_right_to_left(needle):
            forms.append(loosely(reversed_letters(folded(needle))))
        self.pattern = re.compile("|".join("".join(" " if c == " " else "(?:%s|\ufffd)" % re.escape(c) for c in form)
                                           for form in forms))
        self.plain = folded(needle).isascii()

    def more_than(self, text, count):
        """Whether the text holds the term more often read loosely."""
        if self.plain and all(map(reads_apart_from_ascii, set(NOT_ASCII.findall(text)))):
            return False
        return len(self.pattern.findall(loosely(text))) > count


def find_in_text(text, patterns):
    """Where the text holds a term: spans of the text, at most one a place."""
    quick = folded(text)
    if not any(pattern.search(quick) for pattern in patterns):
        return []
    if text.isascii():
        # Folding an ASCII text only lowers its letters, one for one.
        return sorted({found.span() for pattern in patterns for found in pattern.finditer(quick)
                       if found.end() > found.start()})
    key, origin = folded_with_origins(text)
    spans = set()
    for pattern in patterns:
        for found in pattern.finditer(key):
            if found.end() > found.start():
                spans.add((origin(found.start())[0], origin(found.end() - 1)[1]))
    return sorted(spans)


def as_searched(text):
    """A piece of the page's text as MuPDF's own search takes it: a word
    broken at a line end whole, line breaks as spaces."""
    return re.sub(r"\s+", " ", text.replace("-\n", ""))


def char_text(textpage):
    """The page's characters as one text (lines ended by a line break) and
    the box of each (None for the line breaks)."""
    chars, boxes = [], []
    for block in textpage.extractRAWDICT()["blocks"]:
        for line in block.get("lines", ()):
            for span in line["spans"]:
                for char in span["chars"]:
                    chars.append(char["c"])
                    boxes.append(char["bbox"])
            chars.append("\n")
            boxes.append(None)
    return "".join(chars), boxes


def spans_from_chars(fitz, textpage, patterns):
    """The boxes of the places found among the page's characters themselves,
    one box per line a place runs over."""
    text, boxes = char_text(textpage)
    rects = []
    for start, end in find_in_text(text, patterns):
        line = None
        for box in boxes[start:end]:
            if box is None:
                if line is not None:
                    rects.append(line)
                line = None
                continue
            line = fitz.Rect(box) if line is None else line | fitz.Rect(box)
        if line is not None:
            rects.append(line)
    return rects


def find_on_page(fitz, page, patterns):
    """The places on the page that show a term, and the rectangles to redact
    them by. The places are found in the page's text, folded; MuPDF's search
    for each place's own letters, exactly as the page has them, gives its
    rectangles (that search folds ASCII letters only). A place MuPDF's search
    does not find is boxed from the page's characters. Spellings that differ
    only in the case of ASCII letters are searched once: the search finds
    them all alike."""
    textpage = page.get_textpage(clip=WHOLE_PLANE, flags=search_flags(fitz))
    text = textpage.extractText()
    spans = find_in_text(text, patterns)
    if not spans:
        return 0, [], textpage, text
    pieces = {}
    for start, end in spans:
        piece = as_searched(text[start:end])
        pieces.setdefault(as_mupdf_compares(piece), piece)
    rects, seen = [], set()
    for _, piece in sorted(pieces.items()):
        hits = textpage.search(piece, quads=False) if piece.strip() else []
        if not hits:
            rects = [(rect, None) for rect in spans_from_chars(fitz, textpage, patterns)]
            break
        for hit in hits:
            if tuple(hit) not in seen:
                seen.add(tuple(hit))
                rects.append((hit, piece))
    return len(spans), rects, textpage, text


class PagePlan:
    """What one page shows of the terms, found before any page is changed: a
    content stream or form that several pages draw is redacted once, for
    all of them, by the first. A page whose text holds the term more often
    when read loosely (accents, letter forms, unreadable glyphs) than as
    MuPDF reads it is doubtful: another reader may read it there."""

    def __init__(self, fitz, page, patterns, loose):
        self.count, rects, textpage, text = find_on_page(fitz, page, patterns)
        self.doubtful = loose.more_than(text, self.count)
        self.bands = self.covers = ()
        if rects:
            nearby = NearbyWords(textpage.extractWORDS(), [rect for rect, _ in rects])
            glyphs = GlyphBoxes(fitz, textpage)
            self.bands, self.covers = zip(*(band_and_cover(fitz, rect, nearby,
                                                           lambda first, last, rect=rect, piece=piece: glyphs.ends(rect, piece, first, last))
                                            for rect, piece in rects))
        del textpage


def redact_page(fitz, page, plan, patterns, redact):
    """Redacts the places planned, then what the page still shows of a term:
    glyphs drawn away from where the page's text places them go with the
    whole box of what they show, whatever else it touches."""
    if plan.bands:
        redact(page, plan.bands, plan.covers)
    if not plan.count:
        return
    left = leftover_rects(fitz, page, patterns)
    if left:
        left = [with_width(fitz, rect) for rect in left]
        redact(page, left, left)
        if leftover_rects(fitz, page, patterns):
            raise TextStillReadable(page.number + 1)


def leftover_rects(fitz, page, patterns):
    count, rects, textpage, _ = find_on_page(fitz, page, patterns)
    del textpage
    if count and not rects:
        raise TextStillReadable(page.number + 1)
    return [rect for rect, _ in rects]


# How long poppler may take to read the doubtful pages back.
POPPLER_SECONDS = 300
POPPLER_WORD = re.compile(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>')


def page_ranges(numbers):
    """Runs of consecutive page numbers, as (first, last)."""
    ranges = []
    for number in sorted(numbers):
        if ranges and ranges[-1][1] == number - 1:
            ranges[-1][1] = number
        else:
            ranges.append([number, number])
    return ranges


def poppler_words(path, numbers):
    """The words poppler reads on the pages (numbered from 0), with their
    boxes as it places them on the page shown: page number -> [(word, box)]."""
    import subprocess  # only for files with doubtful pages: its import costs more than most pages

    words = {}
    for first, last in page_ranges(numbers):
        try:
            run = subprocess.run(["pdftotext", "-q", "-enc", "UTF-8", "-bbox", "-f", str(first + 1), "-l", str(last + 1),
                                  path, "-"], capture_output=True, timeout=POPPLER_SECONDS)
        except FileNotFoundError:
            raise RuntimeError("pdftotext (poppler-utils) is needed to check the redaction") from None
        if run.returncode != 0:
            raise RuntimeError("pdftotext could not read the redacted file back: "
                               + run.stderr.decode("utf-8", "replace").strip())
        pages = run.stdout.decode("utf-8", "replace").split("<page ")[1:]
        for number, page in zip(range(first, last + 1), pages):
            words[number] = [(html.unescape(m.group(5)), tuple(float(v) for v in m.group(1, 2, 3, 4)))
                             for m in POPPLER_WORD.finditer(page)]
    return words


def from_poppler(fitz, page, x0, y0, x1, y1):
    """A box as poppler places it (on the page turned by its rotation, from
    the media box's corner) on the unrotated page, as MuPDF places it: the
    band through the middle of its height, short of its ends, that redacts
    it (the letters of the lines around it and beside it stay), and the
    whole box, which is covered."""
    media, crop = page.mediabox, page.cropbox
    rotation = page.rotation % 360

    def pdf_point(x, y):
        if rotation == 90:
            return media.x0 + y, media.y0 + x
        if rotation == 180:
            return media.x1 - x, media.y0 + y
        if rotation == 270:
            return media.x1 - y, media.y1 - x
        return media.x0 + x, media.y1 - y

    corners = [pdf_point(x, y) for x, y in ((x0, y0), (x1, y1))]
    points = [fitz.Point(x - crop.x0, (media.y1 - y) - crop.y0) for x, y in corners]
    box = fitz.Rect(points[0], points[1]).normalize()
    middle, reach = (box.y0 + box.y1) / 2, (box.y1 - box.y0) * BAND_HALF_HEIGHT * 3
    inset = min(BAND_INSET * (box.y1 - box.y0), box.width / 4)
    return fitz.Rect(box.x0 + inset, middle - reach, box.x1 - inset, middle + reach), box


def poppler_places(fitz, doc, path, numbers, patterns):
    """Where poppler still reads a term on the pages: page number -> (how
    many places, their rectangles on the page). A place's part of a word is
    taken as its share of the word's width."""
    found = {}
    for number, words in poppler_words(path, numbers).items():
        text = " ".join(word for word, _ in words)
        owners = []
        for index, (word, _) in enumerate(words):
            owners += [(index, offset) for offset in range(len(word))] + [(None, 0)]
        spans = find_in_text(text, patterns)
        if not spans:
            continue
        page = doc[number]
        rects = []
        for start, end in spans:
            covered = {}
            for index, offset in owners[start:end]:
                if index is not None:
                    low, high = covered.get(index, (offset, offset))
                    covered[index] = (min(low, offset), max(high, offset))
            for index, (low, high) in covered.items():
                word, (x0, y0, x1, y1) = words[index]
                share = (x1 - x0) / max(len(word), 1)
                rects.append(from_poppler(fitz, page, x0 + low * share, y0, x0 + (high + 1) * share, y1))
        found[number] = (len(spans), rects)
    return found


class TextStillReadable(Exception):
    def __init__(self, page_number):
        super().__init__(f"the text is still readable on page {page_number} after redaction")


def term_pattern(needle):
    """The text as it is found in the file's other texts (folded to the
    composed form first, see without_terms): letters in any case, and a run
    of white space matching any run of white space."""
    pieces = re.split(r"(\s+)", unicodedata.normalize("NFC", needle))
    return re.compile("".join(r"\s+" if piece.isspace() else re.escape(piece) for piece in pieces if piece),
                      re.IGNORECASE)


def holds_term(text, patterns):
    text = unicodedata.normalize("NFC", text)
    return any(pattern.search(text) for pattern in patterns)


def xref_of(value):
    return int(value.split()[0])


LITERAL_ESCAPES = {"n": b"\n", "r": b"\r", "t": b"\t", "b": b"\b", "f": b"\f"}


def string_object_text(source):
    """The text of a string object from its source ("(...)" or "<...>"), or
    None for an object of another kind."""
    source = source.strip()
    if source.startswith("<") and not source.startswith("<<") and source.endswith(">"):
        digits = re.sub(r"\s", "", source[1:-1])
        try:
            data = bytes.fromhex(digits + "0" * (len(digits) % 2))
        except ValueError:
            return None  # not a string a reader could read either
    elif source.startswith("(") and source.endswith(")"):
        raw, data, i = source[1:-1].encode("latin-1", "replace"), bytearray(), 0
        while i < len(raw):
            c = raw[i : i + 1]
            i += 1
            if c != b"\\" or i >= len(raw):
                data += c
                continue
            c = raw[i : i + 1]
            i += 1
            if c in b"01234567":
                digits = c
                while len(digits) < 3 and raw[i : i + 1].isdigit() and raw[i : i + 1] in b"01234567":
                    digits += raw[i : i + 1]
                    i += 1
                data.append(int(digits, 8) & 0xFF)
            elif c == b"\r":
                i += raw[i : i + 1] == b"\n"  # a line continued
            elif c != b"\n":
                data += LITERAL_ESCAPES.get(c.decode("latin-1"), c)
        data = bytes(data)
    else:
        return None
    if data.startswith(b"\xfe\xff"):
        return data[2:].decode("utf-16-be", "replace")
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8", "replace")
    return data.decode("latin-1")


def without_terms(text, patterns):
    """The text with the terms removed, each in turn from what the ones before
    it left, and how many occurrences went."""
    removed = 0
    text = unicodedata.normalize("NFC", text)
    for pattern in patterns:
        text, count = pattern.subn("", text)
        removed += count
    return text, removed


def string_key_text(doc, xref, key):
    """The text of a string entry of an object (a key path such as "A/URI"
    reaches into a dictionary within it), also when the entry refers to a
    string object (pdfTeX writes bookmark titles so): the text and the string
    object's number, 0 for a direct string; None for an entry of another kind."""
    kind, value = doc.xref_get_key(xref, key)
    if kind == "string":
        return value, 0
    if kind == "xref":
        target = xref_of(value)
        if doc.xref_is_stream(target):
            return None
        text = string_object_text(doc.xref_object(target, compressed=True))
        if text is not None:
            return text, target
    return None


def key_owner(doc, xref, key):
    """The object that holds the last entry of a key path, and the path
    within it: PyMuPDF changes an entry by its path only as far as no step of
    the path is a reference to another object."""
    *steps, last = key.split("/")
    inner = []
    for step in steps:
        inner.append(step)
        kind, value = doc.xref_get_key(xref, "/".join(inner))
        if kind == "xref":
            xref, inner = xref_of(value), []
    return xref, "/".join(inner + [last])


def scrub_string_key(fitz, doc, xref, key, patterns):
    """Removes the texts from one string entry of an object; how many
    occurrences it held."""
    found = string_key_text(doc, xref, key)
    if found is None:
        return 0
    text, target = found
    cleaned, removed = without_terms(text, patterns)
    if removed:
        if target:
            doc.update_object(target, fitz.get_pdf_str(cleaned))
        else:
            doc.xref_set_key(*key_owner(doc, xref, key), fitz.get_pdf_str(cleaned))
    return removed


def referenced_objects(doc, xref, key):
    """The object numbers an array entry of an object refers to, the array
    itself direct or an object of its own."""
    kind, value = doc.xref_get_key(xref, key)
    if kind == "xref":
        value = doc.xref_object(xref_of(value), compressed=True)
    elif kind != "array":
        return []
    return [int(number) for number in re.findall(r"(\d+)\s+\d+\s+R", value)]


def without_unusable_annotations(doc):
    """A page's list of annotations that is not a list (a dictionary, a
    number, a stream) is read as no annotations, as other readers do: it is
    dropped, as MuPDF cannot work on a page that has one."""
    for number in range(doc.page_count):
        page = doc.page_xref(number)
        kind, value = doc.xref_get_key(page, "Annots")
        if kind in ("null", "array"):
            continue
        if kind == "xref":
            target = xref_of(value)
            if not doc.xref_is_stream(target) and doc.xref_object(target, compressed=True).lstrip().startswith("["):
                continue
        doc.xref_set_key(page, "Annots", "null")


def scrub_info(fitz, doc, patterns):
    kind, value = doc.xref_get_key(-1, "Info")
    if kind != "xref":
        return
    info = xref_of(value)
    for key in doc.xref_get_keys(info):
        scrub_string_key(fitz, doc, info, key, patterns)


def scrub_markup(markup, patterns, whole=True):
    """XML with the texts removed from its character data and attribute
    values (entities read first, so an escaped letter cannot hide one);
    None when the result still holds one (in tag names, for one) or, for a
    whole document, is not well-formed."""

    def clean(text):
        return html.escape(without_terms(html.unescape(text), patterns)[0], quote=True)

    def clean_tag(tag):
        return re.sub(r'"([^"]*)"|\'([^\']*)\'',
                      lambda m: '"%s"' % clean(m.group(1) if m.group(1) is not None else m.group(2)), tag)

    parts = re.split(r"(<[^>]*>)", markup)
    cleaned = "".join(clean_tag(part) if part.startswith("<") else clean(part) for part in parts)
    if holds_term(html.unescape(cleaned), patterns):
        return None
    if not whole:
        return cleaned
    import xml.dom.minidom  # only for files whose metadata holds a term

    try:
        xml.dom.minidom.parseString(cleaned.encode("utf-8"))
    except Exception:
        return None
    return cleaned


def scrub_xmp(doc, patterns):
    metadata = doc.get_xml_metadata()
    if not metadata or not holds_term(html.unescape(metadata), patterns):
        return
    cleaned = scrub_markup(metadata, patterns)
    if cleaned is None:
        doc.del_xml_metadata()  # the metadata would not survive the removal: better none
    else:
        doc.set_xml_metadata(cleaned)


def scrub_xfa(doc, patterns):
    """An XFA form's packets (its template's captions, its data's values):
    the texts removed from each; when a packet cannot be cleaned, the XFA
    form goes, and readers show the form's fields instead."""
    catalog = doc.pdf_catalog()
    owner, key = key_owner(doc, catalog, "AcroForm/XFA")
    kind, value = doc.xref_get_key(owner, key)
    if kind == "xref" and doc.xref_is_stream(xref_of(value)):
        packets = [xref_of(value)]
    elif kind in ("array", "xref"):
        packets = [xref for xref in referenced_objects(doc, owner, key) if doc.xref_is_stream(xref)]
    else:
        return
    cleaned = {}
    for xref in packets:
        markup = (doc.xref_stream(xref) or b"").decode("utf-8", "replace")
        if not holds_term(html.unescape(markup), patterns):
            continue
        cleaned[xref] = scrub_markup(markup, patterns, whole=False)
        if cleaned[xref] is None:
            doc.xref_set_key(owner, key, "null")
            return
    for xref, markup in cleaned.items():
        doc.update_stream(xref, markup.encode("utf-8"))


def after_string(source, i):
    """Where the literal string that starts at i ends (just after it)."""
    depth = 0
    while i < len(source):
        c = source[i]
        if c == "\\":
            i += 2
            continue
        depth += {"(": 1, ")": -1}.get(c, 0)
        i += 1
        if depth == 0:
            break
    return i


def after_container(source, i):
    """Where the array or dictionary that starts at i ends (just after it)."""
    depth = 0
    while i < len(source):
        if source[i] == "(":
            i = after_string(source, i)
            continue
        if source.startswith("<<", i) or source[i] == "[":
            depth += 1
            i += 2 if source[i] == "<" else 1
        elif source.startswith(">>", i) or source[i] == "]":
            depth -= 1
            i += 2 if source[i] == ">" else 1
        else:
            i += 1
        if depth == 0:
            break
    return i


REFERENCE_REST = re.compile(r"\s+\d+\s+R(?![^\s\[\]()<>/])")


def pdf_items(source):
    """The sources of the items of a PDF array, given by its source: strings,
    names, numbers, references (as one item) and arrays and dictionaries
    (whole)."""
    items, i, n = [], source.index("[") + 1, len(source)
    while i < n:
        c = source[i]
        if c.isspace():
            i += 1
            continue
        if c == "]":
            break
        start = i
        if c == "(":
            i = after_string(source, i)
        elif source.startswith("<<", i) or c == "[":
            i = after_container(source, i)
        elif c == "<":
            i = source.index(">", i) + 1
        else:
            i += 1
            while i < n and not source[i].isspace() and source[i] not in "[]()<>/":
                i += 1
            reference = REFERENCE_REST.match(source, i)
            if source[start:i].isdigit() and reference:
                i = reference.end()
        items.append(source[start:i])
    return items


def name_tree(doc, which):
    """Where one of the catalog's name trees is: the object that holds its
    root and the key path of the root within it ("" for the object itself);
    None for a document without it."""
    owner, key = key_owner(doc, doc.pdf_catalog(), "Names/" + which)
    kind, value = doc.xref_get_key(owner, key)
    if kind == "xref":
        return xref_of(value), ""
    return (owner, key) if kind == "dict" else None


def name_tree_pairs(doc, root, wanted=None):
    """The (name, value source) pairs of a name tree, in its order; with
    `wanted`, only those of the leaves whose source it accepts."""
    owner, path = root
    pairs, pending, seen = [], [(owner, path)], set()
    while pending and len(seen) < MAX_FIELDS:
        node = pending.pop(0)
        if node in seen:
            continue
        seen.add(node)
        xref, within = node
        prefix = within + "/" if within else ""
        kind, names = doc.xref_get_key(xref, prefix + "Names")
        if kind == "xref":
            kind, names = "array", doc.xref_object(xref_of(names), compressed=True)
        if kind == "array" and (wanted is None or wanted(names)):
            items = pdf_items(names)
            pairs += [(string_object_text(name), target) for name, target in zip(items[0::2], items[1::2])]
        pending += [(kid, "") for kid in referenced_objects(doc, xref, prefix + "Kids")]
    return [(name, target) for name, target in pairs if name is not None]


def write_name_tree(fitz, doc, root, pairs):
    """A name tree written anew as one node, its names sorted as readers
    look them up."""
    owner, path = root
    pairs = sorted(pairs, key=lambda pair: pair[0])
    node = "<< /Names [%s] >>" % " ".join("%s %s" % (fitz.get_pdf_str(name), target) for name, target in pairs)
    if path:
        doc.xref_set_key(owner, path, node)
    else:
        doc.update_object(owner, node)


class Destinations:
    """The document's named destinations whose names hold a text, named anew
    without it, and the links, bookmarks and actions that lead to them led to
    the new names."""

    def __init__(self, fitz, doc, patterns):
        self.fitz, self.doc, self.patterns = fitz, doc, patterns
        self.renamed = {}  # old name -> new name
        self._rename_dictionary()
        self._rename_tree()

    def _new_name(self, name, taken):
        cleaned, removed = without_terms(name, self.patterns)
        if not removed:
            return name
        base, number = cleaned or "destination", 1
        while cleaned in taken or not cleaned:
            number += 1
            cleaned = "%s-%d" % (base, number)
        taken.add(cleaned)
        self.renamed[name] = cleaned
        return cleaned

    def _rename_dictionary(self):
        """The catalog's /Dests: names as keys."""
        owner, key = key_owner(self.doc, self.doc.pdf_catalog(), "Dests")
        kind, value = self.doc.xref_get_key(owner, key)
        if kind != "xref":
            return
        dests = xref_of(value)
        names = self.doc.xref_get_keys(dests)
        taken = set(names)
        for name in names:
            if not holds_term(name, self.patterns):
                continue
            new = self._new_name(name, taken)
            target = self.doc.xref_get_key(dests, name)[1]
            self.doc.xref_set_key(dests, name, "null")
            self.doc.xref_set_key(dests, re.sub(r"[^!-~]|[#/()<>\[\]{}%]", lambda m: "".join(
                "#%02X" % b for b in m.group().encode("utf-8")), new), target)

    def _rename_tree(self):
        """The /Names /Dests tree: strings as keys."""
        root = name_tree(self.doc, "Dests")
        if not root:
            return
        # Names written plainly (no escapes, no hex) are looked at in the
        # leaves' source: a long document has thousands of them.
        if not name_tree_pairs(self.doc, root, lambda source: bool(re.search(r"[\\<]", source))
                               or holds_term(source, self.patterns)):
            return
        pairs = name_tree_pairs(self.doc, root)
        if not any(holds_term(name, self.patterns) for name, _ in pairs):
            return
        taken = {name for name, _ in pairs}
        write_name_tree(self.fitz, self.doc, root, [
            (self._new_name(name, taken) if holds_term(name, self.patterns) else name, target)
            for name, target in pairs])

    def lead_anew(self, xref):
        """Points an object's destination (its /Dest, or its action's /D) at
        the new name of a renamed destination."""
        if not self.renamed:
            return
        for key in ("Dest", "A/D"):
            kind, value = self.doc.xref_get_key(xref, key)
            if kind == "name":
                name = value[1:]
            elif kind == "string":
                name = value
            else:
                continue
            if name in self.renamed:
                new = self.renamed[name]
                text = "/" + new if kind == "name" else self.fitz.get_pdf_str(new)
                self.doc.xref_set_key(*key_owner(self.doc, xref, key), text)


# The most of an attachment that is read to look for a text in it: a larger
# one cannot be cleared, and goes.
MAX_ATTACHMENT = 64 * 1024 * 1024
MAX_ARCHIVE_DEPTH = 2


def readable_texts(fitz, data, depth=0):
    """The texts that an attachment's bytes may hold: the bytes read as UTF-8,
    Latin-1 and UTF-16, a zip archive's members (office documents among
    them) and a PDF's pages and information."""
    texts = [data.decode("utf-8", "replace"), data.decode("latin-1")]
    if data[:2] in (b"\xff\xfe", b"\xfe\xff") or data.count(b"\x00") > len(data) // 4:
        texts += [data.decode("utf-16-le", "replace"), data.decode("utf-16-be", "replace")]
    if data.startswith(b"PK\x03\x04") and depth < MAX_ARCHIVE_DEPTH:
        import io
        import zipfile
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            for member in archive.infolist():
                if member.file_size > MAX_ATTACHMENT:
                    raise ValueError("an archive member too large to read")
                texts += readable_texts(fitz, archive.read(member), depth + 1)
    if data.lstrip()[:5] == b"%PDF-":
        inner = fitz.open(stream=data, filetype="pdf")
        texts += [page.get_text() for page in inner] + [str(value) for value in inner.metadata.values()]
    return [html.unescape(text) for text in texts]


class Attachments:
    """The files attached to the document: an attached file whose content
    holds a text (or that is too large, or too damaged, to be read) loses its
    content and its entry; the names and descriptions of the others lose the
    text."""

    def __init__(self, fitz, doc, patterns):
        self.fitz, self.doc, self.patterns = fitz, doc, patterns
        self.removed = set()  # filespec objects whose attached file went
        self.checked = {}

    def holds_term(self, filespec):
        """Whether the file a filespec object attaches holds a text (True for
        one that cannot be read)."""
        if filespec not in self.checked:
            self.checked[filespec] = False
            owner, key = key_owner(self.doc, filespec, "EF/F")
            kind, value = self.doc.xref_get_key(owner, key)
            if kind == "xref" and self.doc.xref_is_stream(xref_of(value)):
                try:
                    data = self.doc.xref_stream(xref_of(value)) or b""
                    if len(data) > MAX_ATTACHMENT:
                        raise ValueError("too large to read")
                    self.checked[filespec] = any(holds_term(text, self.patterns)
                                                 for text in readable_texts(self.fitz, data))
                except Exception:
                    self.checked[filespec] = True
        return self.checked[filespec]

    def clear(self, filespec):
        """Clears one filespec object; whether its attached file went."""
        for key in ("F", "UF", "Desc"):
            scrub_string_key(self.fitz, self.doc, filespec, key, self.patterns)
        if not self.holds_term(filespec):
            return False
        self.doc.xref_set_key(filespec, "EF", "null")
        self.removed.add(filespec)
        return True

    def clear_list(self, owner):
        """The associated files an object lists (/AF)."""
        owner, key = key_owner(self.doc, owner, "AF")
        for filespec in referenced_objects(self.doc, owner, key):
            self.clear(filespec)

    def clear_tree(self):
        """The document's attachments (/Names /EmbeddedFiles): the entries of
        removed files go, the names of the others lose the text."""
        root = name_tree(self.doc, "EmbeddedFiles")
        if not root:
            return
        pairs = name_tree_pairs(self.doc, root)
        kept, changed = [], False
        for name, target in pairs:
            reference = re.fullmatch(r"(\d+)\s+\d+\s+R", target.strip())
            if reference and self.clear(int(reference.group(1))):
                changed = True
                continue
            cleaned, removed = without_terms(name, self.patterns)
            changed |= bool(removed)
            kept.append((cleaned or "attachment", target))
        if changed:
            write_name_tree(self.fitz, self.doc, root, kept)


def without_annotation(doc, page, xref):
    """The page's list of annotations without one."""
    owner, key = key_owner(doc, page.xref, "Annots")
    kept = [number for number in referenced_objects(doc, owner, key) if number != xref]
    doc.xref_set_key(owner, key, "[%s]" % " ".join("%d 0 R" % number for number in kept))


def scrub_layers(fitz, doc, patterns):
    """The names of the optional-content layers and of their configurations,
    which readers list in their layers panel."""
    for xref in doc.get_ocgs():
        scrub_string_key(fitz, doc, xref, "Name", patterns)
    catalog = doc.pdf_catalog()
    scrub_string_key(fitz, doc, catalog, "OCProperties/D/Name", patterns)
    owner, key = key_owner(doc, catalog, "OCProperties/Configs")
    for xref in referenced_objects(doc, owner, key):
        scrub_string_key(fitz, doc, xref, "Name", patterns)


def scrub_bookmarks(fitz, doc, patterns, destinations):
    kind, value = doc.xref_get_key(doc.pdf_catalog(), "Outlines")
    if kind != "xref":
        return
    pending, seen = [xref_of(value)], set()
    while pending and len(seen) < MAX_BOOKMARKS:
        item = pending.pop()
        if item in seen:
            continue
        seen.add(item)
        scrub_string_key(fitz, doc, item, "Title", patterns)
        destinations.lead_anew(item)
        for key in ("First", "Next"):
            kind, value = doc.xref_get_key(item, key)
            if kind == "xref":
                pending.append(xref_of(value))


class FormFields:
    """The form's fields, read and changed through their objects alone:
    PyMuPDF 1.21's widget objects cannot be made on many forms that viewers
    filled in ("'SwigPyObject' object has no attribute 'thisown'", or the
    interpreter crashes), where the objects themselves read well."""

    def __init__(self, fitz, doc, patterns):
        self.fitz, self.doc, self.patterns = fitz, doc, patterns
        self.held = {}  # field object -> occurrences its value held
        self.redrawn = False

    def scrub_field(self, xref):
        """Removes the texts from one field's own texts; how many its value held."""
        if xref not in self.held:
            removed = {key: scrub_string_key(self.fitz, self.doc, xref, key, self.patterns) for key in FIELD_TEXTS}
            self.held[xref] = removed["V"]
        return self.held[xref]

    def scrub_widget(self, page, xref):
        """Removes the texts from a widget's field and the fields above it; how
        many occurrences the widget showed. A widget whose value lost one gets
        its appearance drawn anew."""
        shown, node = None, xref
        for _ in range(MAX_FIELD_PARENTS):
            held = self.scrub_field(node)
            if shown is None and self.doc.xref_get_key(node, "V")[0] != "null":
                shown = held  # the value a field inherits is its nearest one
            kind, parent = self.doc.xref_get_key(node, "Parent")
            if kind != "xref":
                break
            node = xref_of(parent)
        if shown:
            self.redraw(page, xref)
        return shown or 0

    def redraw(self, page, xref):
        """The widget's appearance drawn anew from its cleaned value by MuPDF;
        where these bindings cannot make the widget's object, the appearance
        goes, and readers are asked to draw it from the value."""
        try:
            page.load_widget(xref).update()
        except Exception:
            self.doc.xref_set_key(xref, "AP", "null")
            self.redrawn = True

    def rename(self, siblings):
        """The fields of one level whose names hold a text named without it,
        apart from each other: two fields of one name would be one field."""
        names = {xref: string_key_text(self.doc, xref, "T") for xref in siblings}
        taken = {found[0] for found in names.values() if found}
        for xref, found in names.items():
            if not found:
                continue
            cleaned, removed = without_terms(found[0], self.patterns)
            if not removed:
                continue
            base, number = cleaned or "field", 1
            while cleaned in taken or not cleaned:
                number += 1
                cleaned = "%s %d" % (base, number)
            taken.add(cleaned)
            if found[1]:
                self.doc.update_object(found[1], self.fitz.get_pdf_str(cleaned))
            else:
                self.doc.xref_set_key(xref, "T", self.fitz.get_pdf_str(cleaned))

    def finish(self):
        """Fields that no page shows, and every field's name, then the form's
        request that readers draw the widgets without an appearance."""
        catalog = self.doc.pdf_catalog()
        owner, key = key_owner(self.doc, catalog, "AcroForm/Fields")
        pending = referenced_objects(self.doc, owner, key)
        self.rename(pending)
        seen = set()
        while pending and len(seen) < MAX_FIELDS:
            node = pending.pop()
            if node in seen:
                continue
            seen.add(node)
            self.scrub_field(node)
            kids = referenced_objects(self.doc, node, "Kids")
            self.rename(kids)
            pending += kids
        if self.redrawn:
            self.doc.xref_set_key(*key_owner(self.doc, catalog, "AcroForm/NeedAppearances"), "true")


def scrub_annotations(fitz, doc, page, patterns, fields, attachments, destinations):
    """The page's annotations and form fields without the texts; how many
    occurrences the page showed in them. A free-text box and a field show
    their text in an appearance drawn from it, which is drawn anew; a note
    shows an icon. An attached file's icon goes with a file that holds one."""
    shown = 0
    for xref, kind, _ in page.annot_xrefs():
        attachments.clear_list(xref)
        if kind == fitz.PDF_ANNOT_WIDGET:
            shown += fields.scrub_widget(page, xref)
            continue
        if kind == fitz.PDF_ANNOT_LINK:
            scrub_string_key(fitz, doc, xref, "A/URI", patterns)
            destinations.lead_anew(xref)
            continue
        if kind == fitz.PDF_ANNOT_FILE_ATTACHMENT:
            filespec_kind, filespec = doc.xref_get_key(xref, "FS")
            if filespec_kind == "xref" and attachments.clear(xref_of(filespec)):
                without_annotation(doc, page, xref)
                continue
        removed = {key: scrub_string_key(fitz, doc, xref, key, patterns) for key in ANNOTATION_TEXTS}
        kind_rc, rich = doc.xref_get_key(xref, RICH_TEXT)
        if kind_rc == "string" and holds_term(html.unescape(rich), patterns):
            # Readers fall back on the plain text cleaned above.
            doc.xref_set_key(xref, RICH_TEXT, "null")
            removed[RICH_TEXT] = 1
        if kind == fitz.PDF_ANNOT_FREE_TEXT and any(removed.values()):
            shown += removed["Contents"]
            # Readers draw a free-text box without an appearance from its
            # text. MuPDF 1.21's own annotation objects cannot be made for
            # some of them in Debian's bindings, and break the bindings for
            # every call after when they fail.
            doc.xref_set_key(xref, "AP", "null")
    return shown


def scrub_structure_tree(fitz, doc, patterns):
    """The texts of a tagged file's structure elements. They are found among
    all the file's objects, which is quicker than following the tree through
    these bindings, and sure to reach elements the tree lists twice or not
    at all."""
    if doc.xref_get_key(doc.pdf_catalog(), "StructTreeRoot")[0] == "null":
        return
    for xref in range(1, doc.xref_length()):
        try:
            if doc.xref_get_key(xref, "S")[0] != "name" or doc.xref_get_key(xref, "P")[0] != "xref":
                continue
        except RuntimeError:
            continue  # an object MuPDF cannot read: no reader shows it either
        if doc.xref_get_key(xref, "Subtype")[0] != "null":
            continue  # an annotation, not a structure element
        for key in STRUCTURE_TEXTS:
            scrub_string_key(fitz, doc, xref, key, patterns)


def main(argv):
    import fitz

    source, target, needles = argv[1], argv[2], argv[3:]
    redact = functools.partial(redact_with_inner_calls if version_of(fitz) < (1, 22) else redact_with_public_calls, fitz)

    doc = fitz.open(source)
    if doc.needs_pass:
        raise ValueError("the document is encrypted")
    total_pages = doc.page_count
    occurrences = 0
    patterns = [term_pattern(needle) for needle in needles if needle]
    without_unusable_annotations(doc)
    scrub_info(fitz, doc, patterns)
    scrub_xmp(doc, patterns)
    scrub_xfa(doc, patterns)
    scrub_layers(fitz, doc, patterns)
    destinations = Destinations(fitz, doc, patterns)
    scrub_bookmarks(fitz, doc, patterns, destinations)
    scrub_structure_tree(fitz, doc, patterns)
    attachments = Attachments(fitz, doc, patterns)
    attachments.clear_tree()
    attachments.clear_list(doc.pdf_catalog())
    fields = FormFields(fitz, doc, patterns)
    doubtful = set()
    for round, needle in enumerate(needles):
        on_pages, loose = page_patterns(needle), LooseTerm(needle)
        plans = []
        for page in doc:
            if round == 0:
                attachments.clear_list(page.xref)
                # First, so the page search below finds only the page's own text.
                occurrences += scrub_annotations(fitz, doc, page, patterns, fields, attachments, destinations)
            plans.append(PagePlan(fitz, page, on_pages, loose))
        for number, plan in enumerate(plans):
            occurrences += plan.count
            if plan.count:
                # Loaded anew rather than kept open since its planning: MuPDF
                # looks at every open page each time an annotation is added.
                redact_page(fitz, doc[number], plan, on_pages, redact)
        doubtful.update(number for number, plan in enumerate(plans) if plan.doubtful)
        del plans
    fields.finish()
    save(doc, target)
    occurrences += read_back(fitz, doc, target, doubtful, needles, redact)
    doc.close()
    print(f"OK:{occurrences}:{total_pages}:{len(attachments.removed)}")


def save(doc, target):
    # Level 2 drops every object that nothing uses any more (the content the
    # redaction replaced among them) and renumbers the rest, each under
    # generation 0: an object read from an object stream and changed above
    # would otherwise be written under its index in that stream, where no
    # reference finds it. Levels 3 and 4 also merge duplicate objects, which
    # takes minutes on a long document.
    doc.save(target, garbage=2, deflate=True)


def read_back(fitz, doc, target, doubtful, needles, redact):
    """The written pages where MuPDF's reading may fall short, read by
    poppler, whose reading order and Unicode maps are its own: what it still
    reads of a term is redacted where it places it and the file written
    again; a term it reads even then fails the run. How many places it
    found."""
    if not doubtful:
        return 0
    patterns = [pattern for needle in needles for pattern in page_patterns(needle)]
    found = poppler_places(fitz, doc, target, doubtful, patterns)
    if not found:
        return 0
    for number, (_, boxes) in found.items():
        redact(doc[number], *zip(*boxes))
    save(doc, target)
    still = poppler_places(fitz, doc, target, found, patterns)
    if still:
        raise TextStillReadable(min(still) + 1)
    return sum(count for count, _ in found.values())


def report_stream():
    """The error stream for this script's failure report. PyMuPDF's bindings
    print notices of their own there (leaked objects, failing destructors),
    which would crowd out the report that the program quotes: they go to the
    null device instead."""
    report = os.fdopen(os.dup(2), "w", encoding="utf-8")
    null = os.open(os.devnull, os.O_WRONLY)
    os.dup2(null, 2)
    os.close(null)
    sys.unraisablehook = lambda *_: None
    return report


if __name__ == "__main__":
    sys.stderr = report_stream()
    main(sys.argv)
