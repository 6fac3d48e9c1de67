/*
 * Runs the convert_to_pdfa command through invoke and inspects the written PDF with qpdf, so the
 * checks rest on the file itself as well as on the reply. Inputs come from the shared fixtures,
 * from qpdf when a test needs a special layout, or from raw_pdf when the structure must be
 * unusual. After a conversion, linked_metadata follows the catalog to the XMP packet and
 * xmp_identification passes that packet to Python's XML parser. The remaining tests cover how the
 * level argument is read, what happens to older metadata, and which inputs are refused.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <filesystem>

#include "lib/process.h"
#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

const std::string kEncrypted =
    "File PDF đang được bảo vệ bằng mật khẩu (mã hoá). Hãy mở khoá file trước khi chuyển sang PDF/A.";

// level is taken as raw Json, not as a part and a conformance, so that tests can also send wrong
// types, arrays and null.
Reply convert(const std::string& input, const std::string& output, const Json& level) {
  return invoke("convert_to_pdfa", {{"filePath", input}, {"outputPath", output}, {"level", level}});
}

// part is a plain int, so values outside the accepted range of 0 to 255, such as 256 and -1, can
// be built too.
Json level(int part, const std::string& conformance) { return {{"part", part}, {"conformance", conformance}}; }

// The metadata stream the catalog of a written file links to.
struct LinkedMetadata {
  // Stays false when the catalog has no /Metadata or when that entry is not a stream; the other
  // fields then keep their defaults.
  bool linked = false;
  std::string xmp;
  // filtered and length describe the stream as stored, while xmp holds the decoded bytes. The
  // stored length equals the size of xmp only when there is no filter.
  bool filtered = false;
  long long length = 0;
  std::string type, subtype;
};

void open_pdf(QPDF& pdf, const std::string& path) {
  // Set before the file is read, because qpdf can already print warnings while opening a damaged
  // or unusual file.
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str());
}

LinkedMetadata linked_metadata(const std::string& path) {
  QPDF pdf;
  open_pdf(pdf, path);
  LinkedMetadata out;
  // Starts at the trailer and follows the links a PDF reader would follow, so a metadata stream
  // that is in the file but not linked does not count. A missing key gives a null object, which
  // the stream check turns away.
  auto stream = pdf.getTrailer().getKey("/Root").getKey("/Metadata");
  if (!stream.isStream()) return out;
  out.linked = true;
  auto dict = stream.getDict();
  out.filtered = dict.hasKey("/Filter");
  out.length = dict.getKey("/Length").getIntValue();
  out.type = dict.getKey("/Type").getName();
  out.subtype = dict.getKey("/Subtype").getName();
  auto data = stream.getStreamData(qpdf_dl_generalized);
  // The buffer has no terminating zero, so its size has to be passed along.
  out.xmp.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  return out;
}

// True when some stream of the file holds `text` (decoded).
bool any_stream_contains(const std::string& path, const std::string& text) {
  QPDF pdf;
  open_pdf(pdf, path);
  for (auto& object : pdf.getAllObjects()) {
    if (!object.isStream()) continue;
    // Decoding comes first because a compressed stream would hide the text. qpdf throws when it
    // cannot decode a stream at this level, so the file must hold only streams with
    // general-purpose filters or none.
    auto data = object.getStreamData(qpdf_dl_generalized);
    std::string bytes(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    if (bytes.find(text) != std::string::npos) return true;
  }
  return false;
}

// Parses the packet with a real XML parser (Python's) and returns the
// identification values it declares; fails the test when it is not
// well-formed XML.
Json xmp_identification(const std::string& xmp) {
  // The packet arrives as bytes on standard input, which leaves its encoding to the parser. Tags
  // are looked up with their prefixes as written. A missing tag makes the [0] index raise and the
  // script exit with an error, while an empty element gives an empty string, so the two cases stay
  // apart.
  static const char* kScript = R"(
import sys, json, xml.dom.minidom
doc = xml.dom.minidom.parseString(sys.stdin.buffer.read())
def text(tag):
    return "".join(n.data for n in doc.getElementsByTagName(tag)[0].childNodes)
print(json.dumps({"part": text("pdfaid:part"), "conformance": text("pdfaid:conformance"),
                  "format": text("dc:format"), "tool": text("xmp:CreatorTool")}))
)";
  ProcessSpec run;
  run.program = "/usr/bin/python3";
  run.args = {"-c", kScript};
  run.input = xmp;
  auto result = run_process(run);
  // Not being able to start Python is a problem of the machine and throws. A non-zero exit is a
  // test failure instead; it uses EXPECT because gtest's ASSERT macros cannot be used in a
  // function that returns a value.
  if (!result) throw std::runtime_error("python3 cannot be started: " + result.error());
  EXPECT_EQ(result->exit_code, 0) << "XMP is not well-formed XML: " << result->err;
  return result->exit_code == 0 ? Json::parse(result->out) : Json();
}

// A PDF written object by object, so tests can make files that no library
// writes on purpose (stray catalogs, no Root).
std::string raw_pdf(const std::vector<std::string>& objects, const std::string& trailer) {
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, since the cross-reference table must point at the first
    // byte of "N 0 obj". The header is 9 bytes long, so object 1 is at offset 9 and its entry
    // reads 0000000009.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  // Entry 0 is the head of the free list and counts as well, so four objects give "0 5", which
  // agrees with /Size 5 in the trailers below.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    // The format requires entries of exactly 20 bytes: ten digits, a space, five digits, a space,
    // n, a space and the line feed. With the terminating zero that is 21 bytes, which fits in
    // line.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n" + trailer + "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// The object numbers are fixed in the text: this must be the third object given to raw_pdf and
// kPage the fourth for the links between them to hold.
const std::string kPageTree = "<< /Type /Pages /Kids [4 0 R] /Count 1 >>";
const std::string kPage = "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] >>";

TEST(ConvertToPdfa, DeclaresTheLevelInXmpLinkedFromTheCatalog) {
  Scratch s;
  auto input = s.path("in.pdf"), output = s.path("out.pdf");
  make_numbered_pdf(s.path("plain.pdf"), 3);
  {
    // The input keeps its objects in object streams, which PDF/A-1 forbids.
    QPDF pdf;
    open_pdf(pdf, s.path("plain.pdf"));
    QPDFWriter writer(pdf, input.c_str());
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.setCompressStreams(false);
    writer.write();
  }
  auto reply = convert(input, output, level(1, "B"));
  ASSERT_TRUE(reply.ok) << reply.body;
  // Compared as text and not as parsed values, so the way the record is written out counts too.
  EXPECT_EQ(reply.body, to_json_text(Json{{"output_path", output},
                                          {"conformance_level", "PDF/A-1b"},
                                          {"total_pages", 3},
                                          {"message", "Đã chuyển đổi thành PDF/A-1b thành công! (3 trang)"}}));
  EXPECT_EQ(pdf_page_texts(output), (std::vector<std::string>{"Page 1", "Page 2", "Page 3"}));

  auto metadata = linked_metadata(output);
  ASSERT_TRUE(metadata.linked);
  EXPECT_EQ(metadata.type, "/Metadata");
  EXPECT_EQ(metadata.subtype, "/XML");
  EXPECT_FALSE(metadata.filtered);  // PDF/A-1 wants metadata readable as it is
  // Without a filter this is the size of the packet in bytes, so one extra space or a changed line
  // ending shows here. It holds for a one-digit part and a one-letter conformance; longer values
  // would change it.
  EXPECT_EQ(metadata.length, 588);
  // The three escaped bytes are the UTF-8 byte order mark, which the begin attribute carries so
  // that readers can recognise the encoding.
  const std::string first_line = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  EXPECT_EQ(metadata.xmp.substr(0, first_line.size()), first_line);
  // Fourteen line feeds make fifteen lines, because the closing instruction checked below is the
  // very end of the packet and no line feed follows its 19 characters.
  EXPECT_EQ(std::count(metadata.xmp.begin(), metadata.xmp.end(), '\n'), 14);
  EXPECT_EQ(metadata.xmp.find('\r'), std::string::npos);
  EXPECT_EQ(metadata.xmp.substr(metadata.xmp.size() - 19), "<?xpacket end=\"w\"?>");
  EXPECT_EQ(xmp_identification(metadata.xmp),
            (Json{{"part", "1"}, {"conformance", "B"}, {"format", "application/pdf"}, {"tool", "Zarvo"}}));

  // The page contents, stored uncompressed in the input, come out compressed.
  QPDF pdf;
  open_pdf(pdf, output);
  auto first_page = pdf.getAllPages().at(0);
  auto contents = first_page.getKey("/Contents");
  EXPECT_EQ(contents.getDict().getKey("/Filter").unparse(), "/FlateDecode");
  // In a cross-reference table, type 2 marks an object stored inside an object stream. None may
  // remain, although the input was written with such streams.
  for (const auto& [id, entry] : pdf.getXRefTable()) EXPECT_NE(entry.getType(), 2) << "object in an object stream";
}

TEST(ConvertToPdfa, LabelsAndEscapesWhateverConformanceIsGiven) {
  Scratch s;
  auto input = s.path("in.pdf");
  make_numbered_pdf(input, 1);
  struct Case {
    Json level;
    std::string label;
    std::string part, conformance;
  };
  // The label puts the conformance in lower case, including letters outside ASCII (ÄB becomes äb),
  // while the metadata keeps it as given. 0 and 255 are the ends of the range for part. The last
  // two rows show that a level may also be an array in field order, and that an object may have
  // its keys in another order and carry extra ones.
  const Case cases[] = {
      {level(2, "U"), "PDF/A-2u", "2", "U"},
      {level(1, ""), "PDF/A-1", "1", ""},
      {level(0, "b"), "PDF/A-0b", "0", "b"},
      {level(255, "ÄB"), "PDF/A-255äb", "255", "ÄB"},
      {level(3, "a<b&c\"'>"), "PDF/A-3a<b&c\"'>", "3", "a<b&c\"'>"},
      {Json::array({3, "A"}), "PDF/A-3a", "3", "A"},
      {Json{{"conformance", "B"}, {"extra", true}, {"part", 2}}, "PDF/A-2b", "2", "B"},
  };
  for (const auto& c : cases) {
    auto output = s.path("out.pdf");
    auto reply = convert(input, output, c.level);
    ASSERT_TRUE(reply.ok) << c.level.dump() << ": " << reply.body;
    EXPECT_EQ(Json::parse(reply.body)["conformance_level"], c.label);
    auto xmp = linked_metadata(output).xmp;
    // The parser undoes the escaping, so getting a<b&c"'> back unchanged shows that it was escaped
    // when written. A bare < or & would have made the packet unreadable.
    auto values = xmp_identification(xmp);
    EXPECT_EQ(values["part"], c.part) << c.level.dump();
    EXPECT_EQ(values["conformance"], c.conformance) << c.level.dump();
  }
}

TEST(ConvertToPdfa, RefusesLevelsTheRecordReaderDoesNotAccept) {
  const std::string prefix = "invalid args `level` for command `convert_to_pdfa`: ";
  struct Case {
    Json level;
    std::string reason;
  };
  // The empty object reports part, so that field is looked for first. An array must have exactly
  // two elements, and a whole number outside 0 to 255 gets "invalid value" where a wrong type gets
  // "invalid type".
  const Case cases[] = {
      {Json{{"conformance", "B"}}, "missing field `part`"},
      {Json{{"part", 1}}, "missing field `conformance`"},
      {Json::object(), "missing field `part`"},
      {level(256, "B"), "invalid value: integer `256`, expected u8"},
      {level(-1, "B"), "invalid value: integer `-1`, expected u8"},
      {Json{{"part", 1.5}, {"conformance", "B"}}, "invalid type: floating point `1.5`, expected u8"},
      {Json{{"part", "1"}, {"conformance", "B"}}, "invalid type: string \"1\", expected u8"},
      {Json{{"part", 1}, {"conformance", 2}}, "invalid type: integer `2`, expected a string"},
      {Json::array(), "invalid length 0, expected struct PdfALevel with 2 elements"},
      {Json::array({1}), "invalid length 1, expected struct PdfALevel with 2 elements"},
      {Json::array({1, "B", 3}), "invalid length 3, expected fewer elements in array"},
      {Json::array({"1", "B"}), "invalid type: string \"1\", expected u8"},
      {Json(), "invalid type: null, expected struct PdfALevel"},
      {Json(true), "invalid type: boolean `true`, expected struct PdfALevel"},
      {Json(7), "invalid type: integer `7`, expected struct PdfALevel"},
      {Json("PDF/A-1b"), "invalid type: string \"PDF/A-1b\", expected struct PdfALevel"},
  };
  // Neither path exists, so getting the level's message and not the one about a missing file shows
  // that the level is read before the input is touched.
  for (const auto& c : cases)
    EXPECT_EQ(convert("/nonexistent.pdf", "/nonexistent-out.pdf", c.level).body, prefix + c.reason)
        << c.level.dump();
  // Leaving the argument out is reported differently from sending null, which is one of the cases
  // above.
  EXPECT_EQ(invoke("convert_to_pdfa", {{"filePath", "a.pdf"}, {"outputPath", "b.pdf"}}).body,
            prefix + "command convert_to_pdfa missing required key level");
}

TEST(ConvertToPdfa, ReplacesEarlierMetadataAndDropsItWhenNothingElseUsesIt) {
  Scratch s;
  auto make_with_old_metadata = [&](const std::string& path, bool also_referenced) {
    make_numbered_pdf(s.path("plain.pdf"), 2);
    QPDF pdf;
    open_pdf(pdf, s.path("plain.pdf"));
    // newStream makes an indirect object, so /Metadata and /KeepMe can both refer to the same
    // stream instead of holding copies.
    auto old = pdf.newStream("OLD-XMP-PACKET");
    old.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    old.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    pdf.getRoot().replaceKey("/Metadata", old);
    if (also_referenced) pdf.getRoot().replaceKey("/KeepMe", old);
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
  };
  make_with_old_metadata(s.path("old.pdf"), false);
  make_with_old_metadata(s.path("shared.pdf"), true);

  ASSERT_TRUE(convert(s.path("old.pdf"), s.path("out.pdf"), level(2, "B")).ok);
  EXPECT_NE(linked_metadata(s.path("out.pdf")).xmp.find("<pdfaid:part>2</pdfaid:part>"), std::string::npos);
  // In old.pdf the catalog's link was the only reference, so replacing it leaves the old packet
  // unused. In shared.pdf /KeepMe still points at it, and removing it there would break that link.
  EXPECT_FALSE(any_stream_contains(s.path("out.pdf"), "OLD-XMP-PACKET"));
  EXPECT_EQ(pdf_page_count(s.path("out.pdf")), 2);

  ASSERT_TRUE(convert(s.path("shared.pdf"), s.path("out2.pdf"), level(2, "B")).ok);
  EXPECT_NE(linked_metadata(s.path("out2.pdf")).xmp.find("<pdfaid:part>2</pdfaid:part>"), std::string::npos);
  EXPECT_TRUE(any_stream_contains(s.path("out2.pdf"), "OLD-XMP-PACKET"));
}

TEST(ConvertToPdfa, LinksTheCatalogTheTrailerNamesAndRefusesFilesWithoutOne) {
  Scratch s;
  // Object 1 calls itself a catalog but nothing uses it; the trailer names 2.
  write_file(s.path("stray.pdf"), raw_pdf({"<< /Type /Catalog /Pages 3 0 R /Stray true >>",
                                           "<< /Type /Catalog /Pages 3 0 R >>", kPageTree, kPage},
                                          "<< /Size 5 /Root 2 0 R >>"));
  ASSERT_TRUE(convert(s.path("stray.pdf"), s.path("out.pdf"), level(1, "B")).ok);
  EXPECT_TRUE(linked_metadata(s.path("out.pdf")).linked);
  EXPECT_EQ(pdf_page_count(s.path("out.pdf")), 1);
  {
    QPDF pdf;
    open_pdf(pdf, s.path("out.pdf"));
    // The new metadata could have been linked from object 1 by mistake, as it has the right /Type.
    // That object must be gone from the output, since nothing reachable from the trailer refers to
    // it.
    for (auto& object : pdf.getAllObjects()) EXPECT_FALSE(object.isDictionary() && object.hasKey("/Stray"));
  }

  // A catalog without a page tree still gets its metadata; it has 0 pages.
  write_file(s.path("no-pages.pdf"), raw_pdf({"<< /Type /Catalog >>"}, "<< /Size 2 /Root 1 0 R >>"));
  auto reply = convert(s.path("no-pages.pdf"), s.path("out2.pdf"), level(1, "B"));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body)["message"], "Đã chuyển đổi thành PDF/A-1b thành công! (0 trang)");
  EXPECT_TRUE(linked_metadata(s.path("out2.pdf")).linked);

  const std::string no_catalog = "Không thể mở file: không tìm thấy Catalog (Root) của tài liệu";
  // The file does contain a catalog object, but the trailer has no /Root, and the command must not
  // go looking for a catalog by its type.
  write_file(s.path("no-root.pdf"), raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", kPageTree, kPage},
                                            "<< /Size 4 >>"));
  // Here /Root exists but leads to object 4, which is the page, so having some dictionary at /Root
  // is not enough.
  write_file(s.path("page-root.pdf"), raw_pdf({"<< /Type /Catalog /Pages 3 0 R >>", "<< /X 1 >>", kPageTree, kPage},
                                              "<< /Size 5 /Root 4 0 R >>"));
  for (auto name : {"no-root.pdf", "page-root.pdf"}) {
    EXPECT_EQ(convert(s.path(name), s.path("refused.pdf"), level(1, "B")).body, no_catalog) << name;
    EXPECT_FALSE(std::filesystem::exists(s.path("refused.pdf"))) << name;
  }
}

TEST(ConvertToPdfa, RefusesEncryptedMissingAndBrokenFiles) {
  Scratch s;
  make_numbered_pdf(s.path("locked.pdf"), 1, {.user_password = "secret", .owner_password = "owner"});
  // An empty user password lets the file open without asking, yet it is still encrypted. It must
  // be refused with the same message as the file that needs a password.
  make_numbered_pdf(s.path("restricted.pdf"), 1, {.user_password = "", .owner_password = "owner"});
  write_file(s.path("text.pdf"), "just some text");
  make_numbered_pdf(s.path("good.pdf"), 1);
  auto out = s.path("out.pdf");

  EXPECT_EQ(convert(s.path("locked.pdf"), out, level(1, "B")).body, kEncrypted);
  EXPECT_EQ(convert(s.path("restricted.pdf"), out, level(1, "B")).body, kEncrypted);
  EXPECT_EQ(convert(s.path("missing.pdf"), out, level(1, "B")).body, "File không tồn tại: " + s.path("missing.pdf"));
  auto broken = convert(s.path("text.pdf"), out, level(1, "B")).body;
  // Only the start is compared, because the rest is the detail of what went wrong while reading
  // the file.
  EXPECT_EQ(broken.rfind("Không thể mở file: ", 0), 0u) << broken;
  EXPECT_FALSE(std::filesystem::exists(out));
  // The input is valid, so the failure comes from saving. The command does not create a missing
  // output folder.
  EXPECT_EQ(convert(s.path("good.pdf"), s.path("no-folder/out.pdf"), level(1, "B")).body,
            "Không thể lưu file: No such file or directory (os error 2)");
}

TEST(ConvertToPdfa, ConvertsAFileOntoItself) {
  Scratch s;
  auto path = s.path("doc.pdf");
  make_numbered_pdf(path, 4);
  // Input and output are the same path, so the source must not be cut off while its pages are
  // still needed. All four page texts have to survive, and the new conformance shows that the file
  // really was rewritten.
  auto reply = convert(path, path, level(2, "U"));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(pdf_page_texts(path), (std::vector<std::string>{"Page 1", "Page 2", "Page 3", "Page 4"}));
  EXPECT_EQ(xmp_identification(linked_metadata(path).xmp)["conformance"], "U");
}

}  // namespace
}  // namespace zarvo::test
