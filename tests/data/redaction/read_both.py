# Reads a redaction's input and output the way readers do; arguments: input,
# output, term. Prints one line "JSON:" and an object: how often the page
# texts, ligatures read as letters, show the term before and after,
# how often the page texts of PyMuPDF and of poppler still hold it (and
# poppler's complaints), the words without the term that the output lost
# ("page:word") and the letters outside the term's places it lost
# ("page:letters"), and the texts besides the pages that still hold it.
import collections, json, re, subprocess, sys, unicodedata
import fitz, pikepdf

source, output, term = sys.argv[1:4]
FLAGS = fitz.TEXT_DEHYPHENATE | fitz.TEXT_PRESERVE_WHITESPACE
def norm(text):
    return re.sub(r"\s+", " ", unicodedata.normalize("NFC", unicodedata.normalize("NFKC", text).casefold()))

needle = norm(term)

def occurrences(path):
    """The places a page's text shows the term, ligatures read as letters,
    in any letter case, a word broken at a line end read whole."""
    doc = fitz.open(path)
    return sum(norm(page.get_text(flags=FLAGS).replace("-\n", "")).count(needle) for page in doc)

def words(path):
    doc = fitz.open(path)
    return [collections.Counter(norm(w[4]) for w in page.get_text("words", flags=0)) for page in doc]

lost = []
for number, (before, after) in enumerate(zip(words(source), words(output)), 1):
    kept = collections.Counter({w: n for w, n in before.items() if needle not in w})
    lost += ["%d:%s" % (number, w) for w in (kept - after)]

# Letter by letter, for words drawn into each other, which the page text
# reads as one word with the term: every letter outside the term's places
# stays. A glyph that shows one of the term's letters goes whole (the ffi
# ligature with the term "fi"); the output is read without joining a word
# broken at a line end, which a gap left by the term looks like.
def glyph_letters(path, flags):
    doc = fitz.open(path)
    return [[norm(c) for c in page.get_text(flags=flags) if not c.isspace()] for page in doc]

def outside_places(glyphs):
    expanded, owner = "", []
    for index, letters in enumerate(glyphs):
        expanded += letters
        owner += [index] * len(letters)
    gone = set()
    for place in re.finditer(re.escape(re.sub(r"\s+", "", needle)), expanded):
        gone.update(owner[place.start():place.end()])
    return collections.Counter("".join(g for i, g in enumerate(glyphs) if i not in gone))

for number, (before, after) in enumerate(zip(glyph_letters(source, FLAGS | fitz.TEXT_PRESERVE_LIGATURES),
                                             glyph_letters(output, FLAGS & ~fitz.TEXT_DEHYPHENATE)), 1):
    missing = outside_places(before) - collections.Counter("".join(after))
    lost += ["%d:%s" % (number, "".join(sorted(missing.elements())))] if missing else []

poppler = subprocess.run(["pdftotext", output, "-"], capture_output=True, text=True)

shown = []
pdf = pikepdf.open(output)
texts = [str(pdf.docinfo[k]) for k in pdf.docinfo.keys()]
for obj in pdf.objects:
    if not isinstance(obj, pikepdf.Dictionary):
        continue
    for key in ("/URI", "/Alt", "/ActualText", "/T", "/E", "/Title", "/Contents", "/V", "/DV", "/TU", "/Subj"):
        value = obj.get(key)
        if isinstance(value, pikepdf.String):
            texts.append(str(value))
    action = obj.get("/A")
    if isinstance(action, pikepdf.Dictionary) and isinstance(action.get("/URI"), pikepdf.String):
        texts.append(str(action.URI))
shown = [t for t in texts if needle in norm(t)]
print("JSON:" + json.dumps({"before": occurrences(source), "after": occurrences(output),
                            "search_after": sum(len(p.search_for(term, flags=FLAGS)) for p in fitz.open(output)),
                            "poppler": norm(poppler.stdout).count(needle),
                            "lost": lost, "shown": shown}))
