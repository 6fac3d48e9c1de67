// redact_pdf: every occurrence of a text covered and removed for good.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "lib/process.h"
#include "support/page_tool_fixtures.h"
#include "support/pdf_fixtures.h"
#include "support/stamp_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

// Builds the arguments of a one-term run. Tests with several terms write their own object instead,
// with a "searchTexts" list in place of "searchText".
Json redact_args(const std::string& input, const std::string& output, const std::string& search) {
  return {{"filePath", input}, {"outputPath", output}, {"searchText", search}};
}

// Works byte by byte, so it suits ASCII terms such as "secret" and "latex"; terms with accents or
// in other scripts go through folded() instead. The lambda takes an unsigned char because
// std::tolower is undefined for negative values, which the bytes of UTF-8 text have where char is
// signed.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Counts pixels of exactly 0. The grey edges of smoothed glyphs do not count, so text adds little
// to the sum, while a filled box adds nearly its whole area.
int black_pixels(const GrayImage& image) {
  return static_cast<int>(std::count(image.pixels.begin(), image.pixels.end(), 0));
}

// Three hits on page 1, two on the turned page 2, none on page 3.
std::string hits_across_pages(const Scratch& scratch) {
  auto path = scratch.path("in.pdf");
  // Letter case varies on purpose ("secret", "SECRET", "Secret"), so a search in lower case has to
  // ignore case to find all five. The page turned by 90 degrees checks that boxes land on the
  // words when page and display coordinates differ.
  make_raw_pdf(path, {
      {text_lines_content({"alpha secret one", "SECRET two", "keep this line", "last Secret"})},
      {text_lines_content({"secret here", "and secret there"}), {0, 0, 612, 792}, "Helvetica", 90},
      {text_lines_content({"nothing to hide"})},
  });
  return path;
}

TEST(RedactPdf, RemovesEveryOccurrenceAndKeepsTheRest) {
  Scratch scratch;
  auto input = hits_across_pages(scratch);
  auto out = scratch.path("out.pdf");
  auto reply = invoke("redact_pdf", redact_args(input, out, "secret"));
  ASSERT_TRUE(reply.ok) << reply.body;
  // Compares the whole reply, so an extra or missing key fails as well. The count is 3 + 2 + 0 =
  // 5, and total_pages is the length of the document, including page 3, which has no hit.
  EXPECT_EQ(Json::parse(reply.body), (Json{{"output_path", out},
                                           {"total_redacted", 5},
                                           {"total_pages", 3},
                                           {"attachments_removed", 0},
                                           {"message", "Đã bôi đen 5 vị trí trên 3 trang!"}}));

  auto texts = pdf_page_texts(out);
  // This has to be an ASSERT: the loop and the checks below index texts by page, and a shorter
  // list would be read out of range.
  ASSERT_EQ(texts.size(), 3u);
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    // Two views of each page: the text an extractor returns, then the content itself. A box merely
    // painted over the word would leave it in both.
    EXPECT_EQ(lower(texts[static_cast<size_t>(page - 1)]).find("secret"), std::string::npos);
    EXPECT_EQ(lower(page_content(out, page)).find("secret"), std::string::npos) << "gone from the content itself";
  }
  // "alpha" shares its line with a hit, so finding it shows that the match alone is cut and not
  // the whole line. "there" does the same for the second line of page 2.
  EXPECT_NE(texts[0].find("alpha"), std::string::npos);
  EXPECT_NE(texts[0].find("keep this line"), std::string::npos);
  EXPECT_NE(texts[1].find("there"), std::string::npos);
  EXPECT_NE(texts[2].find("nothing to hide"), std::string::npos);
  // The page must keep its rotation; writing the content anew in upright coordinates could
  // otherwise lose it.
  EXPECT_EQ(pdf_rotation(out, 2), 90);

  // Black boxes where the words were: far more solid black than text alone.
  EXPECT_GT(black_pixels(render_page(out, 1)), 3 * black_pixels(render_page(input, 1)) + 1500);
  // The factor of 3 allows for the text the page already had, and the constant demands solid area
  // on top. The constant is lower here than for page 1 because this page has two boxes, not three.
  EXPECT_GT(black_pixels(render_page(out, 2)), 3 * black_pixels(render_page(input, 2)) + 1000);
}

// One page whose text lies in two content streams and in a form that the
// second one draws: redaction writes each of them anew, and the old streams
// must not stay behind in the file as objects that nothing uses.
std::string text_in_streams_and_form(const Scratch& scratch) {
  auto path = scratch.path("streams.pdf");
  // Starts from a finished one-page file, so that its font resource can serve the form and the
  // second stream too.
  make_raw_pdf(path, {{text_lines_content({"first secret"})}});
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str());
  auto page = pdf.getAllPages().at(0);
  auto resources = page.getKey("/Resources");
  // The three texts get places of their own on the page: the form's at y 500, the second stream's
  // at y 600, and the first where text_lines_content puts it by default. No hit can cover
  // another's text.
  auto form = QPDFObjectHandle::newStream(&pdf, text_lines_content({"form secret"}, 50, 500));
  form.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  form.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 612 792]"));
  form.getDict().replaceKey("/Resources", QPDFObjectHandle::parse("<< >>"));
  // A form looks up fonts in its own resources. It shares the page's font dictionary, so the font
  // name in its content resolves to the same font.
  form.getDict().getKey("/Resources").replaceKey("/Font", resources.getKey("/Font"));
  resources.replaceKey("/XObject", QPDFObjectHandle::parse("<< >>"));
  // Registers the form under the name that the "/X1 Do" operator in the second stream calls.
  // Without this entry the form would not be drawn and its text would not be on the page.
  resources.getKey("/XObject").replaceKey("/X1", form);
  auto second = QPDFObjectHandle::newStream(&pdf, text_lines_content({"second secret"}, 50, 600) + "/X1 Do\n");
  auto contents = QPDFObjectHandle::newArray();
  // The page's original stream stays first in the array, and the second follows it. A reader runs
  // the streams of such an array as one content, in this order.
  contents.appendItem(page.getKey("/Contents"));
  contents.appendItem(second);
  page.replaceKey("/Contents", contents);
  // QPDF reads objects from the source file as they are needed, also during write(). Writing
  // straight to path would destroy the data still to be read, so the result goes to a second name
  // and replaces the source afterwards.
  const auto written = path + ".new.pdf";
  QPDFWriter writer(pdf, written.c_str());
  // Leaves the streams uncompressed, so the text stands as plain bytes in the input.
  writer.setCompressStreams(false);
  writer.write();
  std::rename(written.c_str(), path.c_str());
  return path;
}

TEST(RedactPdf, NothingRedactedStaysAnywhereInTheFile) {
  Scratch scratch;
  auto input = text_in_streams_and_form(scratch);
  auto out = scratch.path("out.pdf");
  auto reply = invoke("redact_pdf", redact_args(input, out, "secret"));
  ASSERT_TRUE(reply.ok) << reply.body;
  // One hit from each place: the first stream, the second stream and the form.
  EXPECT_EQ(Json::parse(reply.body)["total_redacted"], 3);
  // Every object of the file, decoded: the replaced streams are gone too.
  EXPECT_FALSE(pdf_contains_text(out, "secret"));
  const std::string text = pdf_page_texts(out).at(0);
  // The word beside each hit must survive, which shows that the streams were rewritten and not
  // simply dropped along with the term.
  for (const char* kept : {"first", "second", "form"}) EXPECT_NE(text.find(kept), std::string::npos) << kept;
}

// Several terms in one run: each redacted in turn on what the ones before it
// left, the counts summed, and nothing but the output written beside it.
TEST(RedactPdf, SeveralTermsInOneRun) {
  Scratch scratch;
  auto input = hits_across_pages(scratch);
  auto out = scratch.path("out.pdf");
  // "secret one" is gone once "secret" is: it counts nothing, as in a chain of one-term runs.
  Json args = {{"filePath", input},
               {"outputPath", out},
               {"searchTexts", {"secret", "alpha", "secret one", "nothing", "secret"}}};
  // The terms count 5 for "secret", 1 for "alpha", 0 for "secret one", 1 for "nothing" and 0 for
  // the repeated "secret", which makes 7.
  auto reply = invoke("redact_pdf", args);
  ASSERT_TRUE(reply.ok) << reply.body;
  // total_pages stays 3: pages are counted once for the run and not once for each term.
  EXPECT_EQ(Json::parse(reply.body), (Json{{"output_path", out},
                                           {"total_redacted", 7},
                                           {"total_pages", 3},
                                           {"attachments_removed", 0},
                                           {"message", "Đã bôi đen 7 vị trí trên 3 trang!"}}));
  auto texts = pdf_page_texts(out);
  ASSERT_EQ(texts.size(), 3u);
  for (int page = 1; page <= 3; ++page) {
    // "secret one" needs no check of its own, since it cannot be present where "secret" is absent.
    for (const std::string term : {"secret", "alpha", "nothing"}) {
      SCOPED_TRACE("page " + std::to_string(page) + ", " + term);
      EXPECT_EQ(lower(texts[static_cast<size_t>(page - 1)]).find(term), std::string::npos);
      EXPECT_EQ(lower(page_content(out, page)).find(term), std::string::npos);
    }
  }
  EXPECT_NE(texts[0].find("keep this line"), std::string::npos);
  // "nothing" is itself a term here, so what is left of "nothing to hide" on page 3 is "to hide".
  EXPECT_NE(texts[2].find("to hide"), std::string::npos);

  // Collects the names of everything in the scratch directory, to catch intermediate files that a
  // run with several terms might leave next to the output.
  std::vector<std::string> beside;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.root()))
    beside.push_back(entry.path().filename().string());
  // A directory iterator gives its entries in no fixed order, so they are sorted before the
  // comparison.
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"in.pdf", "out.pdf"}));
}

TEST(RedactPdf, TextFoundNowhereStillWritesTheOutput) {
  Scratch scratch;
  auto input = hits_across_pages(scratch);
  auto out = scratch.path("out.pdf");
  // Matches one place: "alpha secret one" on page 1. The other four hits of "secret" are not
  // followed by " one".
  auto reply = invoke("redact_pdf", redact_args(input, out, " secret one"));  // surrounding spaces are searched
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body)["total_redacted"], 1);
  // Reads the untouched input again and writes to the same output path, over the result of the run
  // before.
  reply = invoke("redact_pdf", redact_args(input, out, "absent"));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body)["message"], "Đã bôi đen 0 vị trí trên 3 trang!");
  // The line that the first run cut is whole again. This proves that a run with no hits still
  // wrote a new output, and that the earlier file was not left in place.
  EXPECT_NE(pdf_page_texts(out)[0].find("alpha secret one"), std::string::npos);
}

// Tests how the command reads what its Python process prints, with no real redaction:
// settings.python names a program that prints the given text and records its arguments in a file.
TEST(RedactPdf, ReadsBothCountsOfTheStatusLine) {
  Scratch scratch;
  make_numbered_pdf(scratch.path("in.pdf"), 1);
  struct Case {
    std::string printed;
    std::uint32_t redacted, pages;
  };
  // The cases fix how lenient the reading is. A noise line before the status is skipped, and a
  // doubled "OK:" still gives 7. A count that is missing or not a number, such as "x", reads as 0,
  // while "+4" reads as 4. A third number changes neither count, so "OK:x:+4:9" gives 0 and 4.
  for (const auto& c : std::vector<Case>{{"OK:5:2\n", 5, 2},
                                         {"OK:5:2:1\n", 5, 2},
                                         {"noise\nOK:OK:7\n", 7, 0},
                                         {"OK:x:+4:9\n", 0, 4},
                                         {"OK:\n", 0, 0}}) {
    SCOPED_TRACE(c.printed);
    Settings settings;
    settings.python = recording_python(scratch, scratch.path("args"), c.printed);
    // The term has spaces at both ends, to show further down that it reaches the program
    // unchanged.
    auto reply = invoke("redact_pdf", redact_args(scratch.path("in.pdf"), scratch.path("out.pdf"), " a b "), settings);
    ASSERT_TRUE(reply.ok) << reply.body;
    auto result = Json::parse(reply.body);
    EXPECT_EQ(result["total_redacted"], c.redacted);
    EXPECT_EQ(result["total_pages"], c.pages);
    // The search text is the last argument, so it is the last line recorded. Trimming or splitting
    // it on the way would change this line.
    EXPECT_EQ(file_lines(scratch.path("args")).back(), " a b ") << "searched as given";
  }
}

// A file holding the term in every place a reader shows text besides the
// page: document information, XMP, bookmarks (one title a string object of
// its own, as pdfTeX writes them, one in UTF-16), a note's text, author and
// subject, a free-text box, and a filled form field on the page that shows
// the term too.
constexpr const char* kTermEverywhere = R"(
import io, sys
import pikepdf
from reportlab.pdfgen import canvas

buffer = io.BytesIO()
c = canvas.Canvas(buffer)
c.setTitle("Title about LaTeX")
c.drawString(72, 700, "Page one mentions LaTeX here")
for key, title, level in [("a", "Chapter on LaTeX", 0), ("b", "Section latex", 1), ("c", "Chương LATEX", 0)]:
    c.bookmarkPage(key)
    c.addOutlineEntry(title, key, level=level)
c.acroForm.textfield(name="field", value="Filled with LaTeX value", x=72, y=500, width=300, height=20)
c.showPage()
c.drawString(72, 700, "Second page")
c.showPage()
c.save()

pdf = pikepdf.open(io.BytesIO(buffer.getvalue()))
with pdf.open_metadata(set_pikepdf_as_editor=False, update_docinfo=False) as meta:
    meta["dc:description"] = "About LaTeX"
pdf.docinfo["/Author"] = "latex author"
pdf.docinfo["/Keywords"] = "keys LaTeX words"
first = pdf.Root.Outlines.First
first.Title = pdf.make_indirect(pikepdf.String(str(first.Title)))
field = pdf.Root.AcroForm.Fields[0]
field.DV = field.V
page = pdf.pages[0].obj
page.Annots.append(pdf.make_indirect(pikepdf.Dictionary(
    Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Text, Rect=[300, 300, 320, 320],
    Contents=pikepdf.String("A note on LaTeX"), T=pikepdf.String("LaTeX fan"), Subj=pikepdf.String("latex"))))
page.Annots.append(pdf.make_indirect(pikepdf.Dictionary(
    Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.FreeText, Rect=[72, 200, 372, 240],
    Contents=pikepdf.String("Free text LaTeX box"), DA=pikepdf.String("0 0 0 rg /Helv 12 Tf"))))
pdf.save(sys.argv[1])
)";

// Every text a reader shows of the file, as PyMuPDF reads it, one per line.
constexpr const char* kShownTexts = R"(
import sys, fitz
doc = fitz.open(sys.argv[1])
texts = [str(v) for v in doc.metadata.values()] + [doc.get_xml_metadata()]
texts += [title for _, title, _ in doc.get_toc()]
for page in doc:
    texts.append(page.get_text())
    for annot in page.annots():
        texts += [annot.info["content"], annot.info["title"], annot.info["subject"]]
    for widget in page.widgets():
        texts.append(str(widget.field_value))
print("\n".join(texts))
)";

// Runs a script given as text, with path as its sys.argv[1], and returns what it printed. It
// throws when the interpreter cannot start or the script exits with an error, so a fixture that
// failed to build stops the test here and not in a later check that would be hard to explain.
std::string run_python(const std::string& script, const std::string& path) {
  ProcessSpec request;
  request.program = "/usr/bin/python3";
  request.args = {"-c", script, path};
  auto run = run_process(request);
  // The two failures carry their reason in different places: a process that ran has its stderr in
  // run->err, while one that never started has only run.error().
  if (!run || run->exit_code != 0) throw std::runtime_error("python: " + (run ? run->err : run.error()));
  return run->out;
}

// Every string and every decoded stream of the file, UTF-16 strings read as
// text, in lower case.
std::string decoded_objects(const std::string& path) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str());
  std::string all;
  // Walks the indirect objects of the file itself and not what can be reached from a page, so an
  // object left behind without a use is examined too. A bookmark title stored as an object of its
  // own is found here as a string.
  for (auto& object : pdf.getAllObjects()) {
    if (object.isString()) all += object.getUTF8Value() + "\n";
    if (object.isStream()) {
      // Decodes as far as qpdf can, compressed content included. Searching the raw bytes would
      // miss a term inside a compressed stream.
      auto data = object.getStreamData(qpdf_dl_all);
      // The size is passed along because decoded data may hold zero bytes, and a plain C string
      // would end at the first one.
      all.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
  }
  return lower(all);
}

TEST(RedactPdf, RemovesTheTermFromEveryTextOfTheFile) {
  Scratch scratch;
  auto input = scratch.path("in.pdf");
  run_python(kTermEverywhere, input);
  // Checks the premise: the input really shows the term. If the script failed to place it, or the
  // reader saw none of it, the checks for its absence below would pass without proving anything.
  ASSERT_NE(lower(run_python(kShownTexts, input)).find("latex"), std::string::npos);

  auto out = scratch.path("out.pdf");
  auto reply = invoke("redact_pdf", redact_args(input, out, "latex"));
  ASSERT_TRUE(reply.ok) << reply.body;
  // The page's own text, the free-text box and the field's widget: each
  // draws the term on the page. The note shows only an icon.
  EXPECT_EQ(Json::parse(reply.body)["total_redacted"], 3);

  std::string shown = run_python(kShownTexts, out);
  // kShownTexts gathers metadata, bookmarks, page text, notes and field values into one string, so
  // a single search covers them all. The string is printed on failure to show which text kept the
  // term.
  EXPECT_EQ(lower(shown).find("latex"), std::string::npos) << shown;
  for (const char* kept : {"Title about", "Chapter on", "Chương", "A note on", "Free text", "Filled with", "Page one"})
    EXPECT_NE(shown.find(kept), std::string::npos) << "the rest of each text stays: " << kept;
  // Goes beyond what a reader displays: a replaced stream or string that nothing refers to would
  // not appear in shown, but would still be in the file.
  EXPECT_EQ(decoded_objects(out).find("latex"), std::string::npos) << "in the file's objects";
  ProcessSpec qpdf_check;
  qpdf_check.program = "qpdf";
  qpdf_check.args = {"--check", out};
  auto check = run_process(qpdf_check);
  // An ASSERT, because check is dereferenced next and holds no value when qpdf could not be
  // started.
  ASSERT_TRUE(check);
  // qpdf exits with 0 only when it finds neither errors nor warnings, so this also rejects a file
  // that it could read but had to complain about.
  EXPECT_EQ(check->exit_code, 0) << check->out;
}

// A page's text in NFKC, case folded and composed: what a reader sees of a
// term whatever its case and form.
std::string folded(const std::string& text) {
  // Each step prepares the next: NFKC brings variant forms together, case folding removes case,
  // and the last NFC joins letters with marks that folding may have left apart. "ONDŘEJ" and
  // "ondřej" with a separate caron both end as the composed "ondřej". The text must be valid
  // UTF-8, since g_utf8_normalize returns NULL otherwise.
  gchar* compatible = g_utf8_normalize(text.c_str(), -1, G_NORMALIZE_NFKC);
  gchar* casefolded = g_utf8_casefold(compatible, -1);
  gchar* composed = g_utf8_normalize(casefolded, -1, G_NORMALIZE_NFC);
  // Copies the result before the buffers are freed. GLib returns a new allocation from each of the
  // three calls, and each needs its own g_free.
  std::string result = composed;
  g_free(compatible);
  g_free(casefolded);
  g_free(composed);
  return result;
}

// Gives the same text with letters and marks apart: the "ễ" of "nguyễn" becomes e, circumflex and
// tilde. "Đ" has no decomposition, so in "ĐÀ NẴNG" just "À" and "Ẵ" split. The text must be valid
// UTF-8 here too.
std::string decomposed(const std::string& text) {
  gchar* nfd = g_utf8_normalize(text.c_str(), -1, G_NORMALIZE_NFD);
  std::string result = nfd;
  g_free(nfd);
  return result;
}

// A contract in Vietnamese with Czech, Greek and Cyrillic names, each name
// in upper and lower case; one line stored decomposed (letter, then marks).
constexpr const char* kContract = R"(
import sys, unicodedata
from reportlab.pdfgen import canvas
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
pdfmetrics.registerFont(TTFont("DejaVu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
c = canvas.Canvas(sys.argv[1])
c.setFont("DejaVu", 12)
lines = ["Hop dong: NGUYỄN VĂN AN và Nguyễn Văn An", "Ben B: Nguyễn Thị Hồng, Đà Nẵng.",
         "Ondřej Novák and ONDŘEJ NOVÁK", unicodedata.normalize("NFD", "Stored decomposed: Nguyễn ở ĐÀ NẴNG"),
         "Greek ΣΟΦΊΑ σοφία, Cyrillic МОСКВА москва", "Keep these words"]
for i, line in enumerate(lines):
    c.drawString(50, 750 - 20 * i, line)
c.showPage()
c.save()
)";

TEST(RedactPdf, MatchesEveryLetterCaseAndUnicodeForm) {
  Scratch scratch;
  auto input = scratch.path("contract.pdf");
  run_python(kContract, input);
  struct Case {
    std::string term;
    int occurrences;
  };
  // "nguyễn" occurs twice in the first line, once in the second and once in the decomposed fourth,
  // so 4. "đà nẵng" is in the second and fourth lines, so 2. The other names stand once in each
  // case on one line, so 2. The form in which the term is typed must not change its count.
  const std::vector<Case> cases = {
      {"nguyễn", 4},          {"NGUYỄN", 4},   {"NgUyỄn", 4}, {decomposed("nguyễn"), 4}, {"đà nẵng", 2},
      {decomposed("ĐÀ NẴNG"), 2}, {"ondřej", 2}, {"ONDŘEJ", 2}, {"σοφία", 2},              {"Москва", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    auto out = scratch.path("out.pdf");
    auto reply = invoke("redact_pdf", redact_args(input, out, c.term));
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(Json::parse(reply.body)["total_redacted"], c.occurrences);
    // Text and term pass through the same folding before they are compared. A hit left in another
    // case or in decomposed form would escape a plain search.
    const std::string text = folded(pdf_page_texts(out).at(0));
    EXPECT_EQ(text.find(folded(c.term)), std::string::npos) << text;
    // These words are already folded and composed, as the text is, and none of them contains a
    // term of the list. "văn an" and "thị hồng" stand right after a "nguyễn", so they show that a
    // match does not take its neighbour along.
    for (const char* kept : {"keep these words", "văn an", "thị hồng", "novák"})
      EXPECT_NE(text.find(kept), std::string::npos) << kept;
  }
  // Several terms in one run: the whole contract's names.
  auto out = scratch.path("names.pdf");
  auto reply = invoke("redact_pdf", {{"filePath", input},
                                     {"outputPath", out},
                                     {"searchTexts", {"nguyễn", "đà nẵng", "ondřej", "σοφία", "москва"}}});
  ASSERT_TRUE(reply.ok) << reply.body;
  // The sum of the single runs: 4 for "nguyễn" and 2 for each of the four other names.
  EXPECT_EQ(Json::parse(reply.body)["total_redacted"], 12);
  const std::string text = folded(pdf_page_texts(out).at(0));
  for (const char* gone : {"nguyễn", "đà nẵng", "ondřej", "σοφία", "москва"})
    EXPECT_EQ(text.find(gone), std::string::npos) << gone;
}

// A name whose ř is an r with a caron drawn over it as a glyph of its own,
// as TeX sets accents: MuPDF reads "Ondrˇej", poppler joins the two into ř.
constexpr const char* kAccentOverLetter = R"(
import sys
from reportlab.pdfgen import canvas
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
pdfmetrics.registerFont(TTFont("DejaVu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
c = canvas.Canvas(sys.argv[1])
c.setFont("DejaVu", 12)
before = "Signed: Ondr"
width = pdfmetrics.stringWidth(before, "DejaVu", 12)
c.drawString(50, 700, before)
c.drawString(50 + width - pdfmetrics.stringWidth("r", "DejaVu", 12), 700, "\u02c7")
c.drawString(50 + width, 700, "ej Novak, keep this")
c.drawString(50, 680, "Another line stays")
c.showPage()
c.save()
)";

// What a second reader still reads of the term goes too, and counts.
TEST(RedactPdf, NothingASecondReaderReadsStays) {
  Scratch scratch;
  auto input = scratch.path("accent.pdf");
  run_python(kAccentOverLetter, input);
  // Confirms that this reader joins the separate caron and r into "ř". If it did not, the term
  // would not be readable in the input and the test would show nothing about a second reader.
  ASSERT_NE(folded(pdf_page_texts(input).at(0)).find("ondřej"), std::string::npos);
  auto out = scratch.path("out.pdf");
  auto reply = invoke("redact_pdf", redact_args(input, out, "ONDŘEJ"));
  ASSERT_TRUE(reply.ok) << reply.body;
  // The name counts once, although its letters come from three separate drawing calls.
  EXPECT_EQ(Json::parse(reply.body)["total_redacted"], 1);
  const std::string text = folded(pdf_page_texts(out).at(0));
  EXPECT_EQ(text.find("ondřej"), std::string::npos) << text;
  // Looks for the bare letters as well: taking away just the caron would make "ondřej" disappear
  // while the name stayed legible as "Ondrej".
  EXPECT_EQ(text.find("ondr"), std::string::npos) << text;
  // "ej" and " Novak, keep this" are drawn by one call, and "Signed: " shares a call with "Ondr".
  // Both calls have to be cut inside their text.
  for (const char* kept : {"signed:", "novak, keep this", "another line stays"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept;
}

// A second reader that still reads the term after the redaction fails the
// run, and one that cannot be run is named: no success, and the earlier
// output stays.
TEST(RedactPdf, FailsWhileASecondReaderStillReadsTheTerm) {
  Scratch scratch;
  auto input = scratch.path("accent.pdf");
  run_python(kAccentOverLetter, input);
  auto out = scratch.path("out.pdf");
  // Puts a known content at the output path, so that the last check can tell whether either failed
  // run touched it.
  write_file(out, "earlier output");
  const std::string tools = scratch.path("tools");
  std::filesystem::create_directory(tools);
  // A shell script that answers to the name pdftotext, ignores its arguments and always reports
  // the word "Ondřej" with its box on one page. However well the redaction works, this reader goes
  // on seeing the term.
  write_file(tools + "/pdftotext",
             "#!/bin/sh\nprintf '<page width=\"595\" height=\"842\">"
             "<word xMin=\"50\" yMin=\"90\" xMax=\"90\" yMax=\"102\">Ondřej</word></page>'\n",
             true);
  // A copy and not the pointer: setenv may invalidate what getenv returned, and the value is
  // needed again to restore PATH.
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", (tools + ":" + path).c_str(), 1);
  // The script's directory comes first in PATH, so it is found before the installed pdftotext,
  // while other tools stay reachable.
  auto still = invoke("redact_pdf", redact_args(input, out, "ondřej"));
  // With the script removed, the directory is empty. Once PATH names nothing else, no pdftotext
  // can be found at all.
  std::filesystem::remove(tools + "/pdftotext");
  ::setenv("PATH", tools.c_str(), 1);  // the interpreter is named by its full path
  auto missing = invoke("redact_pdf", redact_args(input, out, "ondřej"));
  ::setenv("PATH", path.c_str(), 1);

  // The checks wait until PATH is restored: it belongs to the whole process, and later tests start
  // their tools through it.
  EXPECT_FALSE(still.ok);
  EXPECT_EQ(still.body, "Lỗi redact: TextStillReadable: the text is still readable on page 1 after redaction");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.body.find("pdftotext (poppler-utils) is needed"), std::string::npos) << missing.body;
  // One check serves both runs, since both were given the same output path.
  EXPECT_EQ(read_whole_file(out), "earlier output");
}

// Text drawn outside a page's crop box is not shown, but readers read it.
TEST(RedactPdf, RemovesTextOutsideTheCropBox) {
  Scratch scratch;
  auto input = scratch.path("in.pdf");
  make_raw_pdf(input, {{text_lines_content({"cropped secret text runs beyond the crop box"}, 50, 700)}});
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(input.c_str());
  auto page = pdf.getAllPages().at(0);
  // The box is 60 points wide and begins where the text does, at x 50, so just the start of the
  // line is visible. "beyond" comes far to the right of x 110.
  page.replaceKey("/CropBox", QPDFObjectHandle::parse("[50 690 110 715]"));
  // Saved under a new name because the open QPDF object still reads from input while it writes.
  auto cropped = scratch.path("cropped.pdf");
  QPDFWriter writer(pdf, cropped.c_str());
  writer.write();
  auto out = scratch.path("out.pdf");
  auto reply = invoke("redact_pdf", redact_args(cropped, out, "beyond"));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body)["total_redacted"], 1);
  auto text = run_tool("pdftotext", {out, "-"}).out;
  EXPECT_EQ(text.find("beyond"), std::string::npos) << text;
  // "crop box" lies outside the visible area too and must stay. It also shows that pdftotext reads
  // text out there, so the absence of "beyond" means that it was removed and not that it was
  // overlooked.
  EXPECT_NE(text.find("crop box"), std::string::npos) << text;
}

// Pages that draw one content stream, or one form, between them: each page
// shows the term, counts it and gets its black box, though the first page's
// redaction already removed it from what they share.
constexpr const char* kSharedContent = R"(
import sys, pikepdf
pdf = pikepdf.new()
font = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                            BaseFont=pikepdf.Name.Helvetica))
form = pdf.make_stream(b"BT /F1 12 Tf 50 600 Td (form secret line) Tj ET")
form.Type, form.Subtype, form.BBox = pikepdf.Name.XObject, pikepdf.Name.Form, [0, 0, 612, 792]
form.Resources = pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=font))
content = pdf.make_stream(b"BT /F1 12 Tf 50 700 Td (shared secret line) Tj ET /X1 Do")
resources = pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=font), XObject=pikepdf.Dictionary(X1=form))
for _ in range(5):
    pdf.pages.append(pikepdf.Page(pikepdf.Dictionary(Type=pikepdf.Name.Page, MediaBox=[0, 0, 612, 792],
                                                     Contents=content, Resources=resources)))
pdf.save(sys.argv[1])
)";

// Each of the five pages refers to the same content stream and the same form, and each of these
// holds the term once. Counted by page this is 5 * 2 = 10; counted by stored stream it would be 2.
TEST(RedactPdf, CountsWhatEveryPageShows) {
  Scratch scratch;
  auto input = scratch.path("shared.pdf");
  run_python(kSharedContent, input);
  auto out = scratch.path("out.pdf");
  auto reply = invoke("redact_pdf", redact_args(input, out, "secret"));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body)["total_redacted"], 10);
  auto texts = pdf_page_texts(out);
  ASSERT_EQ(texts.size(), 5u);
  for (int page = 1; page <= 5; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    EXPECT_EQ(texts[static_cast<size_t>(page - 1)].find("secret"), std::string::npos);
    EXPECT_NE(texts[static_cast<size_t>(page - 1)].find("shared"), std::string::npos);
    // The measure is taken page by page because the shared text is gone after the first page. A
    // page skipped for having nothing left to find would have the right text but no boxes.
    EXPECT_GT(black_pixels(render_page(out, page)), black_pixels(render_page(input, page)) + 500) << "its black boxes";
  }
}

// A page whose annotation list is not a list reads as a page without
// annotations.
TEST(RedactPdf, ReadsAnAnnotationListOfAnotherKindAsNone) {
  Scratch scratch;
  auto input = hits_across_pages(scratch);
  // A dictionary, a number and a stream. The word "stream" is a marker for the branch below: a
  // stream has to be an indirect object of a document, so it cannot be written as text and parsed.
  for (const std::string annots : {"<< /Subtype /Link >>", "7", "stream"}) {
    SCOPED_TRACE(annots);
    // Opened anew for each kind from the unchanged input, so one replacement does not carry over
    // into the next.
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(input.c_str());
    auto page = pdf.getAllPages().at(0);
    page.replaceKey("/Annots", annots == "stream" ? QPDFObjectHandle::newStream(&pdf, "x")
                                                  : QPDFObjectHandle::parse(annots));
    auto odd = scratch.path("odd.pdf");
    QPDFWriter writer(pdf, odd.c_str());
    writer.write();
    auto out = scratch.path("out.pdf");
    auto reply = invoke("redact_pdf", redact_args(odd, out, "secret"));
    ASSERT_TRUE(reply.ok) << reply.body;
    // The same count as for the file without the odd entry, so the pages are searched in full.
    EXPECT_EQ(Json::parse(reply.body)["total_redacted"], 5);
    EXPECT_EQ(lower(pdf_page_texts(out).at(0)).find("secret"), std::string::npos);
    auto check = run_tool("qpdf", {"--check", out});
    EXPECT_EQ(check.exit_code, 0) << check.out;
  }
}

// The term in the places of a file that no page draws: an XFA form's
// packets, attached files (one whose content holds it, through the document's
// list and through an icon on the page, and one whose name does), layer
// names, named destinations with the link and bookmark that lead to one,
// field names; and six free-text boxes as a viewer writes them, more than
// Debian's PyMuPDF 1.21 bindings can make annotation objects for.
constexpr const char* kTermInNames = R"(
import io, sys, zipfile
import pikepdf
from reportlab.pdfgen import canvas

buffer = io.BytesIO()
c = canvas.Canvas(buffer)
c.drawString(72, 700, "Cover page")
c.bookmarkPage("keep")
c.acroForm.textfield(name="secretField", value="plain", x=72, y=500, width=200, height=20)
c.acroForm.textfield(name="Field", value="other", x=72, y=450, width=200, height=20)
c.showPage()
c.drawString(72, 700, "Target page")
c.showPage()
c.save()

pdf = pikepdf.open(io.BytesIO(buffer.getvalue()))
root = pdf.Root
page1, page2 = pdf.pages[0].obj, pdf.pages[1].obj
template = pdf.make_stream(b'<template><field name="a"><caption><value><text>Secret caption</text></value></caption></field></template>')
datasets = pdf.make_stream(b'<xfa:datasets xmlns:xfa="http://www.xfa.org/schema/xfa-data/1.0/"><data><a>SECRET value</a></data></xfa:datasets>')
root.AcroForm.XFA = pikepdf.Array([pikepdf.String("template"), template, pikepdf.String("datasets"), datasets])

def attachment(name, data):
    stream = pdf.make_stream(data)
    stream.Type = pikepdf.Name.EmbeddedFile
    return pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Filespec, F=pikepdf.String(name),
                                                UF=pikepdf.String(name), EF=pikepdf.Dictionary(F=stream)))

archive = io.BytesIO()
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("word/document.xml", "<w:t>the s&#101;cret plan</w:t>")
embedded = [("notes.txt", attachment("notes.txt", "Meeting: the Secret plan".encode("utf-16"))),
            ("report.docx", attachment("report.docx", archive.getvalue())),
            ("secret-list.txt", attachment("secret-list.txt", b"harmless")),
            ("clean.txt", attachment("clean.txt", b"nothing to see"))]
root.Names = pikepdf.Dictionary(EmbeddedFiles=pikepdf.Dictionary(Names=pikepdf.Array(
    [x for name, filespec in sorted(embedded) for x in (pikepdf.String(name), filespec)])))
icon = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.FileAttachment,
                                            Rect=[300, 700, 320, 720], FS=attachment("memo.txt", b"a secret memo")))
page1.Annots.append(icon)
for i in range(6):
    # As a viewer writes them: an appearance, rich text, a callout line.
    look = pdf.make_stream(b"BT /Helv 12 Tf 2 6 Td (Box with a secret) Tj ET")
    look.Type, look.Subtype, look.BBox = pikepdf.Name.XObject, pikepdf.Name.Form, [0, 0, 300, 30]
    page1.Annots.append(pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.FreeText, Rect=[72, 100 + 40 * i, 372, 130 + 40 * i],
        Contents=pikepdf.String("Box %d with a secret" % i), DA=pikepdf.String("0 0 0 rg /Helv 12 Tf"),
        RC=pikepdf.String("<body><p>Box with a secret</p></body>"), IT=pikepdf.Name.FreeTextCallout,
        CL=[80, 90, 100, 100, 120, 110], AP=pikepdf.Dictionary(N=look), P=page1, NM=pikepdf.String("box%d" % i),
        Popup=pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Popup,
                                                   Rect=[400, 100, 500, 200])))))

layer = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.OCG, Name=pikepdf.String("Secret layer")))
root.OCProperties = pikepdf.Dictionary(OCGs=[layer], D=pikepdf.Dictionary(Name=pikepdf.String("Secret view"), Order=[layer]))

target = pikepdf.Array([page2, pikepdf.Name.Fit])
root.Names.Dests = pikepdf.Dictionary(Names=pikepdf.Array([pikepdf.String("chapter.secret"), target,
                                                           pikepdf.String("zeta"), pikepdf.Array([page1, pikepdf.Name.Fit])]))
page1.Annots.append(pdf.make_indirect(pikepdf.Dictionary(
    Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Link, Rect=[72, 650, 200, 670], Border=[0, 0, 0],
    Dest=pikepdf.String("chapter.secret"))))
outline = pdf.make_indirect(pikepdf.Dictionary(Title=pikepdf.String("Chapter"),
                                               A=pikepdf.Dictionary(S=pikepdf.Name.GoTo, D=pikepdf.String("chapter.secret"))))
root.Outlines = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Outlines, First=outline, Last=outline, Count=1))
outline.Parent = root.Outlines
pdf.save(sys.argv[1])
)";

// What the file holds besides its pages, as JSON: XFA packets, attached
// files (name -> content), layer names, destination names, field names,
// where the link and the bookmark lead (page numbers from 1), free-text
// boxes' texts.
constexpr const char* kReadNames = R"(
import json, sys
import pikepdf
pdf = pikepdf.open(sys.argv[1])
root = pdf.Root
pages = {page.objgen: number for number, page in enumerate(pdf.pages, 1)}
found = {"xfa": "", "attachments": {}, "layers": [], "dests": [], "fields": [], "free_text": [], "icons": 0}
xfa = root.AcroForm.get("/XFA")
if xfa is not None:
    found["xfa"] = " ".join(item.read_bytes().decode() for item in xfa if isinstance(item, pikepdf.Stream))
with pdf.open_outline() as outline:
    pass
names = root.Names.EmbeddedFiles.Names
for i in range(0, len(names), 2):
    filespec = names[i + 1]
    found["attachments"][str(names[i])] = filespec.EF.F.read_bytes().decode("latin-1") if "/EF" in filespec else None
found["layers"] = [str(layer.Name) for layer in root.OCProperties.OCGs] + [str(root.OCProperties.D.Name)]
tree = pikepdf.NameTree(root.Names.Dests)
found["dests"] = list(tree.keys())
def page_of(dest):
    dest = tree[str(dest)] if isinstance(dest, pikepdf.String) else dest
    return pages.get(dest[0].objgen, 0)
found["fields"] = [str(field.T) for field in root.AcroForm.Fields]
for annot in pdf.pages[0].Annots:
    if annot.Subtype == "/Link":
        found["link"] = page_of(annot.Dest)
    if annot.Subtype == "/FreeText":
        found["free_text"].append(str(annot.Contents))
    if annot.Subtype == "/FileAttachment":
        found["icons"] += 1
found["bookmark"] = page_of(root.Outlines.First.A.D)
print("JSON:" + json.dumps(found))
)";

TEST(RedactPdf, RemovesTheTermFromNamesFormsAndAttachments) {
  Scratch scratch;
  auto input = scratch.path("in.pdf");
  run_python(kTermInNames, input);
  auto out = scratch.path("out.pdf");
  auto reply = invoke("redact_pdf", redact_args(input, out, "secret"));
  ASSERT_TRUE(reply.ok) << reply.body;
  auto result = Json::parse(reply.body);
  // The three hide the term in different ways: the notes are UTF-16, the report is a compressed
  // archive whose XML spells the e as a character reference, and the memo is attached through an
  // icon on the page and not through the document's list.
  EXPECT_EQ(result["attachments_removed"], 3) << "the notes, the report and the memo";
  EXPECT_EQ(result["message"], "Đã bôi đen 6 vị trí trên 2 trang! Đã xóa 3 tệp đính kèm có chứa từ khóa.")
      << "the six free-text boxes show the term";

  // Takes what follows the "JSON:" marker, 5 characters long, so that anything printed before it
  // does not reach the parser.
  auto read = run_python(kReadNames, out);
  auto found = Json::parse(read.substr(read.find("JSON:") + 5));
  // Searches keys and values together, since the names of attachments are keys in this object.
  EXPECT_EQ(lower(found.dump()).find("secret"), std::string::npos) << found.dump(1);
  // The leading space is what remains of "Secret caption" and "SECRET value". The XFA packets have
  // to survive with the term cut out of their text.
  EXPECT_NE(found["xfa"].get<std::string>().find(" caption"), std::string::npos) << found["xfa"];
  EXPECT_NE(found["xfa"].get<std::string>().find(" value"), std::string::npos) << found["xfa"];
  // "secret-list.txt" holds the term in its name alone, so it keeps its content and becomes
  // "-list.txt". "clean.txt" passes unchanged.
  EXPECT_EQ(found["attachments"], (Json{{"-list.txt", "harmless"}, {"clean.txt", "nothing to see"}}));
  EXPECT_EQ(found["icons"], 0) << "the memo's icon goes with it";
  EXPECT_EQ(found["layers"], (Json{" layer", " view"}));
  EXPECT_EQ(found["dests"], (Json{"chapter.", "zeta"}));
  // The link and the bookmark name their target as "chapter.secret". kReadNames looks that name up
  // in the destination tree, so page 2 comes out only if the tree and both references were renamed
  // alike.
  EXPECT_EQ(found["link"], 2);
  EXPECT_EQ(found["bookmark"], 2);
  // Without the term "secretField" would become "Field", which the second field already has, and
  // PDF treats fields of one name as one field. The number keeps the two apart.
  EXPECT_EQ(found["fields"], (Json{"Field 2", "Field"})) << "named apart from the field it would merge with";
  EXPECT_EQ(found["free_text"].size(), 6u);
  // The last of the six boxes: they are numbered from 0, and the text ends with the space that
  // stood before the term.
  EXPECT_EQ(found["free_text"][5], "Box 5 with a ");
  EXPECT_EQ(decoded_objects(out).find("secret"), std::string::npos) << "in the file's objects";
  auto check = run_tool("qpdf", {"--check", out});
  EXPECT_EQ(check.exit_code, 0) << check.out;
  // Searches the output as well as the exit code, so a warning fails the test even if the code
  // does not show it.
  EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
}

TEST(RedactPdf, Failures) {
  Scratch scratch;
  make_numbered_pdf(scratch.path("in.pdf"), 1);
  make_numbered_pdf(scratch.path("locked.pdf"), 1, {.user_password = "pw", .owner_password = std::nullopt});
  write_file(scratch.path("junk.pdf"), "not a pdf");
  auto out = scratch.path("out.pdf");
  // Every failing run below gets this output path, so the one check at the end covers them all.
  write_file(out, "earlier output");

  auto reply = invoke("redact_pdf", redact_args(scratch.path("nope.pdf"), out, "x"));
  EXPECT_EQ(reply.body, "File không tồn tại: " + scratch.path("nope.pdf"));
  // Blank means more than ASCII spaces: U+3000 is the ideographic space. A term with other
  // characters in it keeps its surrounding spaces, as the tests above show.
  for (const std::string blank : {"", " \t", "\u3000"}) {
    reply = invoke("redact_pdf", redact_args(scratch.path("in.pdf"), out, blank));
    EXPECT_EQ(reply.body, "Chưa nhập từ khóa cần bôi đen.");
  }
  Settings missing_python;
  missing_python.python = scratch.path("no-such-python");
  reply = invoke("redact_pdf", redact_args(scratch.path("in.pdf"), out, "x"), missing_python);
  EXPECT_EQ(reply.body, "Không thể chạy Python: No such file or directory (os error 2)");

  reply = invoke("redact_pdf", redact_args(scratch.path("junk.pdf"), out, "x"));
  // rfind with position 0 can match only at the start of the text, which makes this a test of the
  // prefix. The rest of the message comes from the script and is left open.
  EXPECT_EQ(reply.body.rfind("Lỗi redact: ", 0), 0u) << reply.body;
  EXPECT_EQ(reply.body.find("swig"), std::string::npos) << "the script's own report comes first: " << reply.body;
  // An empty list counts as no term given, and one blank term refuses the whole list, even beside
  // the usable "x".
  for (const Json& terms : {Json::array(), Json{"x", " "}}) {
    reply = invoke("redact_pdf", {{"filePath", scratch.path("in.pdf")}, {"outputPath", out}, {"searchTexts", terms}});
    EXPECT_EQ(reply.body, "Chưa nhập từ khóa cần bôi đen.") << terms;
  }
  // A plain string where a list is expected fails while the arguments are decoded, with a message
  // that names the argument and the command.
  reply = invoke("redact_pdf", {{"filePath", scratch.path("in.pdf")}, {"outputPath", out}, {"searchTexts", "x"}});
  EXPECT_EQ(reply.body.rfind("invalid args `searchTexts` for command `redact_pdf`: invalid type", 0), 0u) << reply.body;
  // No password is passed, so the run has to report the encryption and write nothing.
  reply = invoke("redact_pdf", redact_args(scratch.path("locked.pdf"), out, "Page"));
  EXPECT_EQ(reply.body, "Lỗi redact: ValueError: the document is encrypted");
  EXPECT_EQ(read_whole_file(out), "earlier output") << "failed runs leave the output alone";
}

}  // namespace
}  // namespace zarvo::test
