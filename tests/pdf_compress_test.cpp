/*
 * Runs compress_pdf on PDFs built to hold particular kinds of waste, then reopens the output with
 * QPDF to see how it was stored. The checks come in pairs: raw_data and file_size show that the
 * bytes shrank, while decoded_data and the page texts show that the content stayed the same.
 * deflated serves both sides, making loosely packed input and giving the reference bytes for a
 * zlib level. Further tests cover files that cannot shrink, writing over the input, concurrent
 * writes and failures, and the last one calls the size and percentage formatters directly.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <zlib.h>

#include <atomic>
#include <set>
#include <thread>

#include "commands/shared/pdf_rewrite.h"
#include "lib/pdf_io.h"
#include "support/page_probes.h"
#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

// A path that cannot be read counts as 0 bytes, which would pass a "smaller than" check, so the
// tests look at reply.ok before they measure an output.
std::uint64_t file_size(const std::string& path) {
  auto metadata = path_metadata(path);
  return metadata ? static_cast<std::uint64_t>(metadata->st_size) : 0;
}

// The handle refers to the page inside the document, so replacing a key through it changes the
// PDF. A document without pages throws at at(0).
QPDFObjectHandle first_page(QPDF& pdf) { return QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle(); }

// The bytes as they stand in the file, before any filter is undone; used to compare stored sizes
// and to see that a stream was left plain.
std::string raw_data(QPDFObjectHandle stream) {
  auto data = stream.getRawStreamData();
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

// Undoes the general-purpose filters such as Flate, ASCII85 and ASCIIHex, along with their
// predictors, so streams coded in different ways can be compared by content.
std::string decoded_data(QPDFObjectHandle stream) {
  auto data = stream.getStreamData(qpdf_dl_generalized);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

// compressBound gives room for the worst case, and compress2 then sets size to the length really
// used, which the resize cuts to. Level 0 stores the data without shrinking it, which the image
// fixtures use to leave plenty to gain.
std::string deflated(const std::string& data, int level) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), level);
  packed.resize(size);
  return packed;
}

// One page whose content is, in order: a long plain text stream, a stream
// already filtered (ASCIIHex), a tiny plain stream that compression cannot
// shrink by enough, an empty stream and one that draws an empty form; plus
// plain XMP metadata and a large stream nothing refers to.
void make_mixed_pdf(const std::string& path) {
  std::string text_ops;
  for (int i = 0; i < 40; ++i)
    text_ops += "BT /F1 10 Tf 50 " + std::to_string(700 - i * 15) + " Td (Line of body text) Tj ET\n";
  make_pdf(path, {fixture_page("Title")});
  modify_pdf(path, [&](QPDF& pdf) {
    auto page = first_page(pdf);
    auto hex = pdf.newStream();
    // The data is given as already encoded, with ">" marking its end; the filter name passed along
    // tells readers how to decode it.
    hex.replaceStreamData("42 54 20 45 54 0A>", QPDFObjectHandle::newName("/ASCIIHexDecode"),
                          QPDFObjectHandle::newNull());  // "BT ET\n"
    // Six entries in all. The empty stream is the fifth, so the entries the test looks up at 1, 2
    // and 3 keep their places when it is dropped and five remain.
    auto contents = QPDFObjectHandle::newArray();
    contents.appendItem(page.getKey("/Contents"));
    contents.appendItem(pdf.newStream(text_ops));
    contents.appendItem(hex);
    contents.appendItem(pdf.newStream("q Q\n"));
    contents.appendItem(pdf.newStream(""));
    contents.appendItem(pdf.newStream("/Fm0 Do\n"));
    page.replaceKey("/Contents", contents);
    // An empty form the page draws: still needed where it is named.
    auto form = pdf.newStream("");
    form.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    form.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 10 10]"));
    page.getKey("/Resources").replaceKey("/XObject", QPDFObjectHandle::newDictionary());
    page.getKey("/Resources").getKey("/XObject").replaceKey("/Fm0", form);

    // Thirty repeats make the packet well worth deflating. Finding it without a filter in the
    // output therefore shows that metadata is left plain, not that it was too small to gain.
    std::string xmp = "<?xpacket begin=''?><x:xmpmeta xmlns:x='adobe:ns:meta/'>";
    for (int i = 0; i < 30; ++i) xmp += "<rdf:Description about=''/>";
    xmp += "</x:xmpmeta><?xpacket end='w'?>";
    auto metadata = pdf.newStream(xmp);
    metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    pdf.getRoot().replaceKey("/Metadata", metadata);

    auto orphan = pdf.newStream(std::string(20000, 'x'));
    // The marker key lets the test look for this stream among the objects of the output.
    orphan.getDict().replaceKey("/Orphan", QPDFObjectHandle::newBool(true));
    pdf.getTrailer().replaceKey("/Keep", orphan);
  });
  // QPDF never writes an unreachable object, so the orphan goes out with a
  // reference that is then blanked out (same length: offsets stay right).
  std::string bytes = read_whole_file(path);
  // A failed ASSERT returns from this helper alone; the calling test would go on with the file as
  // it is.
  auto at = bytes.find("/Keep");
  ASSERT_NE(at, std::string::npos);
  // The first capital R after the key ends the reference, so for "/Keep 12 0 R" exactly 12
  // characters turn into spaces.
  auto end = bytes.find('R', at);
  bytes.replace(at, end + 1 - at, std::string(end + 1 - at, ' '));
  write_file(path, bytes);
}

TEST(CompressPdf, CompressesPlainStreamsAndDropsWaste) {
  Scratch scratch;
  auto in = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  make_mixed_pdf(in);
  const auto before_texts = pdf_page_texts(in);
  const auto before_size = file_size(in);

  auto reply = invoke("compress_pdf", {{"filePath", in}, {"outputPath", out}});
  ASSERT_TRUE(reply.ok) << reply.body;
  auto result = Json::parse(reply.body);
  const auto after_size = file_size(out);
  EXPECT_EQ(result["output_path"], out);
  EXPECT_EQ(result["original_size"], before_size);
  EXPECT_EQ(result["compressed_size"], after_size);
  // The large unreferenced stream and the repetitive text leave so much to gain that half the size
  // is a modest demand.
  EXPECT_LT(after_size, before_size / 2);
  EXPECT_DOUBLE_EQ(result["saved_percent"].get<double>(), saved_percent(before_size, after_size));
  EXPECT_EQ(result["message"], "Đã nén PDF! " + format_file_size(before_size) + " → " + format_file_size(after_size) +
                                   " (giảm " + one_decimal(saved_percent(before_size, after_size)) + "%)");
  // The expected order is not alphabetical, so this also checks that the reply keeps its keys in
  // the order they were written.
  std::vector<std::string> keys;
  for (auto& [key, value] : result.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"output_path", "original_size", "compressed_size", "saved_percent", "message"}));

  EXPECT_EQ(pdf_page_texts(out), before_texts);
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(out.c_str());
  auto contents = first_page(pdf).getKey("/Contents");
  ASSERT_EQ(contents.getArrayNItems(), 5) << "the empty stream is dropped, the others stay in order";
  EXPECT_TRUE(contents.getArrayItem(1).getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
  // Hex digits only spell the bytes at twice their size: stored flated.
  auto hex = contents.getArrayItem(2);
  EXPECT_TRUE(hex.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
  EXPECT_EQ(decoded_data(hex), "BT ET\n");
  // Four bytes cannot gain: the zlib header and checksum alone take six. The stream has to stay as
  // it was, without a filter.
  auto tiny = contents.getArrayItem(3);
  EXPECT_FALSE(tiny.getDict().hasKey("/Filter"));
  EXPECT_EQ(raw_data(tiny), "q Q\n");
  EXPECT_TRUE(first_page(pdf).getKey("/Resources").getKey("/XObject").getKey("/Fm0").isStream());
  auto metadata = pdf.getRoot().getKey("/Metadata");
  EXPECT_FALSE(metadata.getDict().hasKey("/Filter"));
  EXPECT_NE(raw_data(metadata).find("x:xmpmeta"), std::string::npos);
  for (auto& object : pdf.getAllObjects())
    EXPECT_FALSE(object.isStream() && object.getDict().hasKey("/Orphan")) << "an unreferenced object was kept";
  EXPECT_TRUE(qpdf_check_clean(out));
}

// Streams coded loosely are stored tighter without changing what they
// decode to: a Flate layer deflated anew (its predictor kept), a chain of
// codings flated once; the other objects go into object streams.
TEST(CompressPdf, RecodesStreamsLosslesslyAndPacksObjects) {
  Scratch scratch;
  auto in = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  // The height repeats every 60 rows: row 59 is at 700 - 590 = 110 and row 60 starts again at 700,
  // so the text stays on the page.
  std::string text;
  for (int i = 0; i < 200; ++i) text += "BT /F1 10 Tf 50 " + std::to_string(700 - i % 60 * 10) + " Td (Row " +
                                       std::to_string(i) + " of the ledger) Tj ET\n";
  // 8-bit gray images of 64 by 64 in PNG predictor form (each row opens
  // with its predictor byte). One whose rows each add 1 to a noisy first
  // row, predicted from the row above: the predictor pays. Two of noise
  // repeating every 37 samples, predicted from the left neighbour: each row
  // start breaks the repeat, and the plain samples deflate smaller.
  std::uint32_t seed = 12345;
  // A generator with a fixed seed, computed modulo 2^32, so each run builds the same samples and
  // the size comparisons below cannot vary.
  auto noise = [&] { return static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 16); };
  std::string first_row, period;
  for (int x = 0; x < 64; ++x) first_row += static_cast<char>(noise());
  for (int x = 0; x < 37; ++x) period += static_cast<char>(noise());
  std::string rows, plain;
  for (int y = 0; y < 64; ++y) {
    // Predictor byte 2 means each sample is stored as the difference from the one above. The first
    // row has nothing above it and stands as it is; the rest are runs of 1, which deflate to
    // almost nothing. Decoded, the rows differ from one another and hardly compress.
    rows += '\2';
    rows += y == 0 ? first_row : std::string(64, '\1');
  }
  // 64 is not a multiple of 37, so each row begins at another point of the repeat. Without row
  // bytes the repeat runs on unbroken through all 4096 samples.
  for (int at = 0; at < 64 * 64; ++at) plain += period[at % 37];
  // The same samples predicted in rows of `columns`, the last row cut short
  // where the samples end (as Ghostscript writes some images).
  auto predicted_from_left = [&](int columns) {
    // Predictor byte 1 means the difference from the left neighbour, taken modulo 256 by the cast,
    // with 0 to the left of a row's first sample. With 48 columns, 4096 samples fill 85 rows and
    // leave 16 for the last one, which is not padded.
    std::string coded;
    for (int at = 0; at < 64 * 64; ++at) {
      const int x = at % columns;
      if (x == 0) coded += '\1';
      coded += static_cast<char>(plain[at] - (x == 0 ? 0 : plain[at - 1]));
    }
    return coded;
  };
  // Thirty pages supply the many small objects that the object stream count at the end relies on.
  make_numbered_pdf(in, 30);
  modify_pdf(in, [&](QPDF& pdf) {
    auto page = first_page(pdf);
    // Loose in two ways: deflated at the fastest level, and its single filter wrapped in an array.
    // The test expects a smaller stream and a bare filter name.
    auto loose = pdf.newStream();
    loose.replaceStreamData(deflated(text, 1), QPDFObjectHandle::parse("[/FlateDecode]"), QPDFObjectHandle::newNull());
    // Predictor 15 lets the byte that opens each row choose the method. The columns describe the
    // coded rows and need not match the image width: /Im2 is coded in rows of 48 while it stays 64
    // samples wide.
    auto new_image = [&](const std::string& data, int columns) {
      auto image = pdf.newStream();
      image.replaceStreamData(deflated(data, 0), QPDFObjectHandle::newName("/FlateDecode"),
                              QPDFObjectHandle::parse("<< /Predictor 15 /Columns " + std::to_string(columns) + " >>"));
      image.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
      image.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(64));
      image.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(64));
      image.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
      image.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
      return image;
    };
    // Holds the plain text for now; the second modify_pdf call finds it again as entry 2 of the
    // page's contents and puts the ASCII85 form in its place.
    auto chained = pdf.newStream();
    chained.replaceStreamData(text, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    // Deflating nothing still gives a few bytes of header and checksum, so this stream has stored
    // data but decodes to none.
    auto flated_nothing = pdf.newStream();
    flated_nothing.replaceStreamData(deflated("", 9), QPDFObjectHandle::newName("/FlateDecode"),
                                     QPDFObjectHandle::newNull());
    page.replaceKey("/Contents", QPDFObjectHandle::newArray({page.getKey("/Contents"), loose, chained, flated_nothing}));
    page.getKey("/Resources").replaceKey("/XObject", QPDFObjectHandle::newDictionary());
    page.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", new_image(rows, 64));
    page.getKey("/Resources").getKey("/XObject").replaceKey("/Im1", new_image(predicted_from_left(64), 64));
    page.getKey("/Resources").getKey("/XObject").replaceKey("/Im2", new_image(predicted_from_left(48), 48));
  });
  // ASCII85 around Flate, as some writers store content (set apart: the
  // fixture's writer would decode it).
  modify_pdf(in, [&](QPDF& pdf) {
    auto chained = first_page(pdf).getKey("/Contents").getArrayItem(2);
    std::string ascii85;
    const std::string packed = deflated(text, 9);
    // Four bytes make one big-endian number, written as five base-85 digits counted up from '!'. A
    // short last group is filled with zero bytes and gives one character more than it has bytes,
    // so 1 byte becomes 2 characters.
    for (size_t i = 0; i < packed.size(); i += 4) {
      std::uint32_t word = 0;
      const size_t n = std::min<size_t>(4, packed.size() - i);
      for (size_t k = 0; k < 4; ++k) word = word << 8 | (k < n ? static_cast<unsigned char>(packed[i + k]) : 0);
      char group[5];
      // The remainder yields the lowest digit first, so the group is filled from its end.
      for (int k = 4; k >= 0; --k, word /= 85) group[k] = static_cast<char>('!' + word % 85);
      ascii85.append(group, n + 1);
    }
    ascii85 += "~>";
    // Filters are listed in decoding order: ASCII85 comes off first, then Flate.
    chained.replaceStreamData(ascii85, QPDFObjectHandle::parse("[/ASCII85Decode /FlateDecode]"),
                              QPDFObjectHandle::newNull());
  });
  // Stays open to the end of the test, because the stream handles taken from it for the
  // comparisons read their data through this document.
  QPDF before;
  before.processFile(in.c_str());
  auto before_contents = first_page(before).getKey("/Contents");
  // Checks the hand-written ASCII85 coding first, so that a mistake in the fixture is not taken
  // for one in the command.
  ASSERT_EQ(decoded_data(before_contents.getArrayItem(2)), text);

  auto reply = invoke("compress_pdf", {{"filePath", in}, {"outputPath", out}});
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_LT(file_size(out), file_size(in));
  EXPECT_TRUE(qpdf_check_clean(out));
  EXPECT_EQ(pdf_page_texts(out), pdf_page_texts(in));

  QPDF after;
  after.processFile(out.c_str());
  auto contents = first_page(after).getKey("/Contents");
  auto loose = contents.getArrayItem(1), chained = contents.getArrayItem(2);
  EXPECT_EQ(decoded_data(loose), text);
  EXPECT_LT(raw_data(loose).size(), raw_data(before_contents.getArrayItem(1)).size());
  EXPECT_TRUE(loose.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode")) << "not an array of one";
  // Kept in its place in the array, but with the useless zlib wrapper gone and no filter named.
  auto flated_nothing = contents.getArrayItem(3);
  EXPECT_TRUE(raw_data(flated_nothing).empty());
  EXPECT_FALSE(flated_nothing.getDict().hasKey("/Filter"));
  EXPECT_TRUE(chained.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
  EXPECT_EQ(decoded_data(chained), text);
  auto images = first_page(after).getKey("/Resources").getKey("/XObject");
  auto images_before = first_page(before).getKey("/Resources").getKey("/XObject");
  EXPECT_EQ(images.getKey("/Im0").getDict().getKey("/DecodeParms").getKey("/Predictor").getIntValue(), 15);
  for (const char* name : {"/Im0", "/Im1", "/Im2"}) {
    // /Im0 keeps its predictor because it pays there. The other two are stored as plain samples,
    // so their decoding parameters have to go as well: left behind, they would make readers undo a
    // predictor that is no longer applied.
    EXPECT_EQ(images.getKey(name).getDict().hasKey("/DecodeParms"), name == std::string("/Im0")) << name;
    EXPECT_LT(raw_data(images.getKey(name)).size(), raw_data(images_before.getKey(name)).size()) << name;
    // Past the samples, readers make what they like of a row cut short.
    EXPECT_EQ(decoded_data(images.getKey(name)), decoded_data(images_before.getKey(name)).substr(0, 64 * 64)) << name;
  }
  EXPECT_EQ(decoded_data(images.getKey("/Im1")), plain);
  int packed_objects = 0;
  // Type 2 in the cross-reference table marks an object that lives inside an object stream. The 30
  // pages alone would give 30, so the check needs other objects packed too.
  for (const auto& [object, entry] : after.getXRefTable()) packed_objects += entry.getType() == 2;
  EXPECT_GT(packed_objects, 30) << "pages and fonts belong in object streams";
}

// Streams alike in dictionary and data are written once, wherever they are
// referenced from (arrays, dictionaries); a difference in the dictionary
// alone keeps them apart.
TEST(CompressPdf, WritesIdenticalStreamsOnce) {
  Scratch scratch;
  auto in = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  make_numbered_pdf(in, 2);
  std::string drawing;
  for (int i = 0; i < 100; ++i) drawing += "q 1 0 0 1 " + std::to_string(i) + " 0 cm 0 0 5 5 re f Q\n";
  modify_pdf(in, [&](QPDF& pdf) {
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    auto images = QPDFObjectHandle::newDictionary();
    // Images 0 and 1 are alike in every respect. Image 2 has the same 3000 bytes but its width and
    // height swapped, 30 by 100 instead of 100 by 30, so merging it by data alone would distort
    // the picture.
    for (int i = 0; i < 3; ++i) {
      auto image = pdf.newStream(std::string(3000, static_cast<char>(0x40)));
      image.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
      image.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(i == 2 ? 30 : 100));
      image.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(i == 2 ? 100 : 30));
      image.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
      image.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
      images.replaceKey("/Im" + std::to_string(i), image);
    }
    // Both pages get a drawing stream of their own with equal data, and their own copy of the
    // image dictionary whose entries refer to the same three streams. This puts duplicates in
    // arrays as well as in dictionaries.
    for (auto& page : pages) {
      auto dict = page.getObjectHandle();
      dict.replaceKey("/Contents", QPDFObjectHandle::newArray({dict.getKey("/Contents"), pdf.newStream(drawing)}));
      dict.getKey("/Resources").replaceKey("/XObject", images.shallowCopy());
    }
  });

  auto reply = invoke("compress_pdf", {{"filePath", in}, {"outputPath", out}});
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_TRUE(qpdf_check_clean(out));
  EXPECT_EQ(pdf_page_texts(out), (std::vector<std::string>{"Page 1", "Page 2"}));
  QPDF pdf;
  pdf.processFile(out.c_str());
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  auto first = pages.at(0).getObjectHandle(), second = pages.at(1).getObjectHandle();
  auto drawn = first.getKey("/Contents").getArrayItem(1);
  // Equal object numbers mean that both pages refer to one stored stream, not to two equal copies.
  EXPECT_EQ(drawn.getObjGen(), second.getKey("/Contents").getArrayItem(1).getObjGen());
  EXPECT_EQ(decoded_data(drawn), drawing);
  auto images = first.getKey("/Resources").getKey("/XObject");
  EXPECT_EQ(images.getKey("/Im0").getObjGen(), images.getKey("/Im1").getObjGen());
  EXPECT_NE(images.getKey("/Im0").getObjGen(), images.getKey("/Im2").getObjGen());
  EXPECT_EQ(images.getKey("/Im2").getDict().getKey("/Width").getIntValue(), 30);
  // Object streams and cross-reference streams carry a /Type and are left out, so the count covers
  // page contents and images: 2 + 1 + 2 = 5.
  int streams = 0;
  for (auto& object : pdf.getAllObjects()) streams += object.isStream() && !object.getDict().hasKey("/Type");
  EXPECT_EQ(streams, 2 + 1 + 2) << "each page's text, the drawing once, two images";
}

// Whether every object stream of the file at `path` is deflated exactly as
// zlib does at `level` (QPDF's writer uses zlib's other settings as they
// come, as compress2 does).
bool object_streams_deflated_at(const std::string& path, int level) {
  QPDF pdf;
  pdf.processFile(path.c_str());
  // Many objects share one object stream, so the set leaves each stream to be checked once.
  std::set<int> streams;
  for (const auto& [object, entry] : pdf.getXRefTable())
    if (entry.getType() == 2) streams.insert(entry.getObjStreamNumber());
  // Without this a file that has no object streams would pass with nothing compared.
  if (streams.empty()) return false;
  for (int id : streams) {
    auto stream = pdf.getObjectByID(id, 0);
    // zlib gives the same bytes for the same data and settings, so deflating the decoded data
    // again and comparing reveals the level.
    if (raw_data(stream) != deflated(decoded_data(stream), level)) return false;
  }
  return true;
}

// QPDF sets the level its writer deflates at for the whole process: compress
// gets the best level for its object streams while writes of other commands
// running at the same time keep the default.
TEST(CompressPdf, PacksObjectsAtTheBestLevelWithoutChangingOtherWrites) {
  Scratch scratch;
  auto in = scratch.path("in.pdf");
  make_numbered_pdf(in, 60);
  QPDF source;
  source.processFile(in.c_str());
  // Text much like what the object streams will hold. If both levels packed it to the same bytes,
  // the level check could not tell them apart and the test would prove nothing.
  std::string objects;
  for (auto& object : source.getAllObjects())
    if (!object.isStream()) objects += object.unparseResolved() + "\n";
  ASSERT_NE(deflated(objects, 9), deflated(objects, Z_DEFAULT_COMPRESSION)) << "the levels must tell apart";

  std::atomic<bool> others_kept_default{true};
  // Writes object streams at the default level while the loop below compresses. Both sides read
  // the same input but write under different names, and the thread reports through the atomic
  // flag.
  std::thread other([&] {
    for (int i = 0; i < 6; ++i) {
      auto path = scratch.path("other-" + std::to_string(i) + ".pdf");
      QPDF pdf;
      pdf.processFile(in.c_str());
      auto written = write_pdf_file(pdf, path, [](QPDFWriter& writer) {
        writer.setObjectStreamMode(qpdf_o_generate);
      });
      if (!written || !object_streams_deflated_at(path, Z_DEFAULT_COMPRESSION)) others_kept_default = false;
    }
  });
  for (int i = 0; i < 6; ++i) {
    auto out = scratch.path("out-" + std::to_string(i) + ".pdf");
    auto reply = invoke("compress_pdf", {{"filePath", in}, {"outputPath", out}});
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_LT(file_size(out), file_size(in));
    EXPECT_TRUE(object_streams_deflated_at(out, Z_BEST_COMPRESSION)) << i;
  }
  // The flag is final once the thread has ended, after its sixth file.
  other.join();
  EXPECT_TRUE(others_kept_default);
}

// A file that cannot be made smaller is handed back as it was, and the
// answer says nothing was saved: here a tight hand-written page, which any
// rewrite grows (an /ID, a binary comment, a cross-reference stream).
TEST(CompressPdf, NeverWritesALargerFile) {
  Scratch scratch;
  const std::vector<std::string> objects = {
      "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
      "<</Type/Page/Parent 2 0 R/MediaBox[0 0 9 9]>>"};
  std::string bytes = "%PDF-1.0\n", table;
  // Each table entry takes the offset before its object is appended; the first is 9, the length of
  // the "%PDF-1.0\n" header. An entry must be exactly 20 bytes long, and 24 leaves room for the
  // closing null.
  for (size_t i = 0; i < objects.size(); ++i) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", bytes.size());
    table += line;
    bytes += std::to_string(i + 1) + " 0 obj" + objects[i] + "endobj\n";
  }
  // Taken before the table is appended, since startxref has to point at the word "xref". The table
  // counts 4 entries: the free entry 0 and the three objects.
  const size_t xref = bytes.size();
  bytes += "xref\n0 4\n0000000000 65535 f \n" + table + "trailer<</Size 4/Root 1 0 R>>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
  auto in = scratch.path("tight.pdf"), out = scratch.path("out.pdf");
  // The input is written anew in each round, and the in-place round comes last.
  for (const auto& to : {out, in}) {  // also in place
    write_file(in, bytes);
    auto reply = invoke("compress_pdf", {{"filePath", in}, {"outputPath", to}});
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(read_whole_file(to), bytes);
    auto result = Json::parse(reply.body);
    EXPECT_EQ(result["compressed_size"], bytes.size());
    EXPECT_EQ(to_json_text(result["saved_percent"]), "0.0");
    EXPECT_EQ(result["message"], "Đã nén PDF! " + format_file_size(bytes.size()) + " → " +
                                     format_file_size(bytes.size()) + " (giảm 0.0%)");
  }
}

TEST(CompressPdf, OutputMayReplaceTheInput) {
  Scratch scratch;
  auto path = scratch.path("doc.pdf");
  make_numbered_pdf(path, 4);
  const auto before_size = file_size(path);
  auto reply = invoke("compress_pdf", {{"filePath", path}, {"outputPath", path}});
  ASSERT_TRUE(reply.ok) << reply.body;
  // The old size has to be measured before the output lands on the same path; afterwards the file
  // there has the compressed size.
  EXPECT_EQ(Json::parse(reply.body)["original_size"], before_size);
  EXPECT_EQ(Json::parse(reply.body)["compressed_size"], file_size(path));
  EXPECT_EQ(pdf_page_texts(path), (std::vector<std::string>{"Page 1", "Page 2", "Page 3", "Page 4"}));
}

TEST(CompressPdf, InputAndOutputFailures) {
  Scratch scratch;
  auto out = scratch.path("out.pdf");
  auto call = [&](const std::string& in, const std::string& to) {
    return invoke("compress_pdf", {{"filePath", in}, {"outputPath", to}});
  };
  EXPECT_EQ(call(scratch.path("none.pdf"), out).body, "File không tồn tại: " + scratch.path("none.pdf"));

  auto text_file = scratch.path("notes.txt"), empty = scratch.path("empty.pdf"), locked = scratch.path("locked.pdf");
  write_file(text_file, "no pdf here");
  write_file(empty, "");
  FixtureOptions encrypted;
  encrypted.user_password = "secret";
  make_numbered_pdf(locked, 1, encrypted);
  // Not a PDF, an empty file and one that needs a password: each gets the same opening, and the
  // reason after it is left unchecked.
  for (const auto& bad : {text_file, empty, locked}) {
    auto reply = call(bad, out);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body.rfind("Không thể mở file: ", 0), 0u) << reply.body;
  }
  EXPECT_EQ(call(scratch.root(), out).body, "Không thể mở file: Is a directory (os error 21)");

  auto in = scratch.path("in.pdf");
  make_numbered_pdf(in, 1);
  // A missing output folder is not created; the system's error is passed on.
  EXPECT_EQ(call(in, scratch.path("missing/out.pdf")).body,
            "Không thể lưu file: No such file or directory (os error 2)");
  // None of the failed calls above left a file at the output path.
  EXPECT_FALSE(path_metadata(out).ok());
}

TEST(CompressPdf, SizeTextsAndSavings) {
  // The unit is chosen before rounding, so 1048575 bytes, one short of a megabyte, show as 1024.0
  // KB. MB is the largest unit: 5 * 1024 MB stay 5120.0 MB.
  const std::pair<std::uint64_t, std::string> sizes[] = {
      {0, "0 B"},          {1023, "1023 B"},
      {1024, "1.0 KB"},    {1536, "1.5 KB"},
      {1229, "1.2 KB"},    {1048575, "1024.0 KB"},
      {1048576, "1.0 MB"}, {2097152, "2.0 MB"},
      {1572864, "1.5 MB"}, {5368709120ull, "5120.0 MB"},
  };
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(format_file_size(bytes), text) << bytes;

  struct Saving {
    std::uint64_t before, after;
    double percent;
    const char* shown;
  };
  // Saving 524288 of 2097152 bytes is 25 percent, and a file that grew gives a negative number. An
  // original size of 0 gives 0 instead of a division by zero. A loss of 0.04 rounds to zero but
  // keeps its sign, "-0.0".
  const Saving savings[] = {
      {2097152, 1572864, 25.0, "25.0"}, {1000, 1100, -10.0, "-10.0"}, {2000, 1999, 0.05, "0.1"}, {0, 100, 0.0, "0.0"},
      {100000, 100040, -0.04, "-0.0"},
  };
  for (const auto& s : savings) {
    EXPECT_DOUBLE_EQ(saved_percent(s.before, s.after), s.percent) << s.before << " → " << s.after;
    EXPECT_EQ(one_decimal(saved_percent(s.before, s.after)), s.shown) << s.before << " → " << s.after;
  }
  EXPECT_EQ(one_decimal(0.25), "0.2");  // an exact tie goes to the even digit
  EXPECT_EQ(one_decimal(0.35), "0.3");  // 0.35 is a little below its decimal form
  // Whole percentages keep their decimal in the JSON text: 25.0, not 25.
  EXPECT_EQ(to_json_text(Json(saved_percent(2097152, 1572864))), "25.0");
  EXPECT_EQ(to_json_text(Json(saved_percent(0, 0))), "0.0");
}

}  // namespace
}  // namespace zarvo::test
