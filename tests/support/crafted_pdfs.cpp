/*
 * Builds PDFs that strain a reader: very deep trees and chains, a page tree that loops, streams
 * that decode to far more than they store, references with the wrong generation, and unusual
 * encryption. The plain ones are given as numbered object texts to write_objects, which works out
 * the offsets. The compressed ones take their data from the zlib helpers above them, and the rest
 * are made with qpdf or by changing the bytes of a finished file. Sizes and depths are left to the
 * caller, so a test chooses how hard a file is.
 */
#include "support/crafted_pdfs.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

// Writes numbered objects (1 is the catalog) with a classic cross-reference
// table, as a careful writer of such files would; each object has
// generation 0 unless `generations` gives it another.
void write_objects(const std::string& path, const std::map<int, std::string>& objects,
                   const std::map<int, int>& generations = {}) {
  std::string out = "%PDF-1.7\n";
  std::string table;
  char line[32];
  // The highest number sets the size of the table. The map must not be empty, and numbers must run
  // from 1 without gaps, as objects.at throws for a missing one.
  const int count = objects.rbegin()->first;
  for (int number = 1; number <= count; ++number) {
    auto generation = generations.count(number) ? generations.at(number) : 0;
    // out.size() is the object's offset because this runs before the object is appended. The
    // format makes each entry exactly 20 bytes, newline included, which readers rely on to find an
    // entry by its number.
    std::snprintf(line, sizeof line, "%010zu %05d n \n", out.size(), generation);
    table += line;
    out += std::to_string(number) + " " + std::to_string(generation) + " obj\n" + objects.at(number) + "\nendobj\n";
  }
  const size_t xref = out.size();
  // Object 0, the head of the free list, takes the first entry, so both the table and /Size count
  // one more than the objects.
  out += "xref\n0 " + std::to_string(count + 1) + "\n0000000000 65535 f \n" + table;
  out += "trailer\n<< /Size " + std::to_string(count + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  write_file(path, out);
}

// Writes generation 0 whatever generation the object really has; the files with other generations
// depend on that mismatch.
std::string reference(int number) { return std::to_string(number) + " 0 R"; }

// Has no brackets, so that callers can add keys of their own before closing the dictionary.
const std::string kPage = "/Type /Page /MediaBox [0 0 612 792]";

// Deflates `size` zero bytes (white space to a content parser) without
// holding them.
std::string deflated_zeros(size_t size) {
  z_stream stream{};
  if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit failed");
  static const std::string zeros(1 << 20, '\0');
  std::string out;
  char buffer[1 << 16];
  size_t left = size;
  int result = Z_OK;
  // Runs at least once, so that a size of 0 still yields a complete, empty stream.
  do {
    size_t take = std::min(left, zeros.size());
    left -= take;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(take);
    // A full output buffer may mean that more is waiting inside the compressor, so deflate is
    // called again until it leaves room.
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      // left has already been reduced by this chunk, so the last one finishes the stream: 2.5 MiB
      // leaves 1.5, 0.5 and then 0.
      result = deflate(&stream, left ? Z_NO_FLUSH : Z_FINISH);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  } while (left);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}

std::string deflated(const std::string& bytes) {
  // The worst-case length. compress2 replaces it with the real one, to which the string is cut
  // afterwards.
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                bytes.size(), Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("compress2 failed");
  out.resize(size);
  return out;
}

// A zlib stream of `size` zero bytes (a multiple of 1 MiB), made without
// deflating them all: after a full flush the compressor starts afresh, so
// every further MiB of zeros deflates to the same bytes.
std::string zlib_zeros(size_t size) {
  const size_t mib = size_t{1} << 20;
  if (size == 0 || size % mib != 0) throw std::invalid_argument("whole MiB only");
  static const std::string zeros(mib, '\0');
  z_stream stream{};
  if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit failed");
  auto deflate_with = [&](const std::string& in, int flush) {
    std::string out(deflateBound(&stream, in.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // One call has to take all the input. Anything left over would be missing from the stream, so
    // that is an error, not a reason to loop.
    if (deflate(&stream, flush) == Z_STREAM_ERROR || stream.avail_in != 0) throw std::runtime_error("deflate failed");
    out.resize(out.size() - stream.avail_out);
    return out;
  };
  const std::string first = deflate_with(zeros, Z_FULL_FLUSH);  // the two-byte header, then a MiB
  const std::string next = deflate_with(zeros, Z_FULL_FLUSH);
  std::string end = deflate_with("", Z_FINISH);  // the last block, then the checksum
  deflateEnd(&stream);
  // Checks the assumption on which the copying rests: apart from the two header bytes, both MiB
  // must have given the same output.
  if (first.size() != next.size() + 2 || first.compare(2, std::string::npos, next) != 0)
    throw std::runtime_error("a full flush did not repeat");
  std::string out = first;
  // The first MiB is already in place, so 64 MiB takes 63 copies.
  for (size_t done = mib; done < size; done += mib) out += next;
  // Adler-32 of zeros: the sum of bytes stays 1, the sum of sums is the length.
  const uLong adler = ((static_cast<uLong>(size % 65521)) << 16) | 1;
  // The compressor saw only 2 MiB, so its checksum is overwritten, high byte first. For 1 MiB,
  // 1048576 % 65521 = 240, which gives 0x00F00001.
  for (int i = 0; i < 4; ++i) end[end.size() - 4 + i] = static_cast<char>((adler >> (24 - 8 * i)) & 0xff);
  return out + end;
}

}  // namespace

void make_object_stream_bomb_pdf(const std::string& path, size_t padding) {
  // Catalog, page tree and page in object stream 4, followed by `padding`
  // zero bytes (white space to a parser), under two Flate layers; the
  // cross-reference stream is object 5.
  const std::vector<std::string> stored = {"<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< " + kPage + " /Parent 2 0 R >>"};
  // The header lists each object's number and its offset within the body. The catalog text is 33
  // characters plus a newline, so the header starts "1 0 2 34".
  std::string header, body;
  for (size_t i = 0; i < stored.size(); ++i) {
    header += std::to_string(i + 1) + " " + std::to_string(body.size()) + " ";
    body += stored[i] + "\n";
  }
  std::string objects = header + body;
  objects.resize((objects.size() + 1023) / 1024 * 1024, ' ');  // whole KiB, for the zeros that follow
  // The stored objects, then the zeros as a zlib stream can go on after a
  // full flush: one zlib stream of objects and zeros alike.
  z_stream stream{};
  if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit failed");
  std::string lead(deflateBound(&stream, objects.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(objects.data());
  stream.avail_in = static_cast<uInt>(objects.size());
  stream.next_out = reinterpret_cast<Bytef*>(lead.data());
  stream.avail_out = static_cast<uInt>(lead.size());
  // The full flush ends on a byte boundary and forgets earlier data, so blocks made by another
  // compressor can follow. The stream is not finished here: its last block comes from the zeros.
  deflate(&stream, Z_FULL_FLUSH);
  lead.resize(lead.size() - stream.avail_out);
  deflateEnd(&stream);
  const std::string zeros = zlib_zeros(padding);  // header, MiB blocks, last block, checksum
  // Joins the checksum of the objects with that of the zeros, which is known from their number
  // alone, so the padding need not be gone through.
  const uLong adler = adler32_combine(adler32(1, reinterpret_cast<const Bytef*>(objects.data()), objects.size()),
                                      static_cast<uLong>(((padding % 65521) << 16) | 1), padding);
  // Drops the zeros' two-byte header and four-byte checksum, 6 bytes in all. The lead already has
  // a header, and the joined checksum goes on the end.
  std::string inner = lead + zeros.substr(2, zeros.size() - 6);
  for (int i = 0; i < 4; ++i) inner += static_cast<char>((adler >> (24 - 8 * i)) & 0xff);
  const std::string data = deflated(inner);

  std::string out = "%PDF-1.7\n";
  const size_t objstm = out.size();
  // /First is where the header ends and the object texts begin, counted in the decoded data;
  // /Length is the size after both layers.
  out += "4 0 obj\n<< /Type /ObjStm /N 3 /First " + std::to_string(header.size()) +
         " /Filter [/FlateDecode /FlateDecode] /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream\nendobj\n";
  const size_t xref = out.size();
  std::string entries;
  // Writes one entry as /W [1 4 2] lays it out: 7 bytes, high byte first. Type 1 holds an offset
  // and a generation; type 2 holds the number of an object stream and the index within it.
  auto entry = [&](int type, size_t field2, int field3) {
    entries += static_cast<char>(type);
    for (int shift = 24; shift >= 0; shift -= 8) entries += static_cast<char>((field2 >> shift) & 0xff);
    entries += static_cast<char>((field3 >> 8) & 0xff);
    entries += static_cast<char>(field3 & 0xff);
  };
  entry(0, 0, 65535);
  // Entries have to follow object numbers: 0 is free, 1 to 3 lie in object stream 4 at indexes 0
  // to 2, then come 4 and 5. That makes 6 entries, or 42 bytes.
  for (int i = 0; i < 3; ++i) entry(2, 4, i);
  entry(1, objstm, 0);
  entry(1, xref, 0);
  out += "5 0 obj\n<< /Type /XRef /Size 6 /W [1 4 2] /Root 1 0 R /Length " + std::to_string(entries.size()) +
         " >>\nstream\n" + entries + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  write_file(path, out);
}

void make_flate_bomb_pdf(const std::string& path, size_t decoded) {
  // decoded must be a whole, nonzero number of MiB, or zlib_zeros throws. The deflated zeros are
  // themselves repetitive, so the second layer shrinks them again.
  const std::string image = deflated(zlib_zeros(decoded));
  const std::string content = "BT /F1 24 Tf 72 700 Td (Bomb page) Tj ET\nq 200 0 0 100 72 500 cm /Im0 Do Q\n";
  // At one byte per pixel a MiB is exactly 64 rows of this width, so width times height equals the
  // decoded size: 64 MiB gives 4096 rows.
  const size_t width = 16384;
  write_objects(
      path,
      {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
       {3, "<< " + kPage +
               " /Parent 2 0 R /Resources << /Font << /F1 6 0 R >> /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>"},
       {4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"},
       {5, "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
               std::to_string(decoded / width) +
               " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter [/FlateDecode /FlateDecode] /Length " +
               std::to_string(image.size()) + " >>\nstream\n" + image + "\nendstream"},
       {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
}

void make_deep_page_tree_pdf(const std::string& path, int levels) {
  std::map<int, std::string> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
  for (int level = 0; level < levels; ++level) {
    // Tree nodes take objects 2 to 1 + levels, and the single page comes after them. With 3
    // levels, 2, 3 and 4 are nodes and 5 is the page. The root gets no /Parent.
    const int number = 2 + level;
    std::string parent = level ? " /Parent " + reference(number - 1) : "";
    objects[number] = "<< /Type /Pages /Kids [" + reference(number + 1) + "] /Count 1" + parent + " >>";
  }
  objects[2 + levels] = "<< " + kPage + " /Parent " + reference(1 + levels) + " >>";
  write_objects(path, objects);
}

void make_deep_field_tree_pdf(const std::string& path, int levels) {
  // 1 catalog, 2 page tree, 3 page, 4 form, 5 ... fields from the top down.
  const int widget = 4 + levels;
  const std::string content = "BT /F1 24 Tf 72 700 Td (Form page) Tj ET";
  std::map<int, std::string> objects{
      {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R " + reference(widget + 2) + "] /Count 2 >>"},
      {3, "<< " + kPage + " /Parent 2 0 R /Annots [" + reference(widget) + "] /Contents " + reference(widget + 1) +
              " /Resources << /Font << /F1 " + reference(widget + 3) + " >> >> >>"},
      {4, "<< /Fields [5 0 R] /DA (/Helv 0 Tf 0 g) >>"},
      {widget + 1, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"},
      {widget + 2, "<< " + kPage + " /Parent 2 0 R >>"},
      {widget + 3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}};
  for (int level = 1; level < levels; ++level) {
    const int number = 4 + level;
    std::string field = "<< /T (f" + std::to_string(level) + ") /Kids [" + reference(number + 1) + "]";
    // Type and value stand only on the top field, so a reader has to climb through all the levels
    // to learn them for the widget.
    if (level == 1) field += " /FT /Tx /V (deep)";
    if (level > 1) field += " /Parent " + reference(number - 1);
    objects[number] = field + " >>";
  }
  // With a single level the widget is itself the top field, so it states type and value and has no
  // parent.
  objects[widget] = "<< /Type /Annot /Subtype /Widget /Rect [72 600 272 620] /P 3 0 R /T (leaf)" +
                    (levels > 1 ? " /Parent " + reference(widget - 1) : std::string(" /FT /Tx /V (deep)")) + " >>";
  write_objects(path, objects);
}

void make_deep_outline_pdf(const std::string& path, int levels) {
  // 1 catalog, 2 page tree, 3 and 4 pages, 5 outline root, 6 ... bookmarks from the top down.
  std::map<int, std::string> objects{
      {1, "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
      {3, "<< " + kPage + " /Parent 2 0 R >>"},
      {4, "<< " + kPage + " /Parent 2 0 R >>"},
      {5, "<< /Type /Outlines /First 6 0 R /Last 6 0 R /Count " + std::to_string(levels) + " >>"}};
  for (int level = 1; level <= levels; ++level) {
    // The parent is simply the object before: bookmark 6 hangs on the outline root 5, and 7 on 6.
    const int number = 5 + level;
    std::string item = "<< /Title (Level " + std::to_string(level) + ") /Parent " + reference(number - 1) +
                       " /Dest [3 0 R /Fit]";
    // /Count is the number of bookmarks below this one, and being positive marks it as open. With
    // 3 levels the counts are 2 and 1, and the last bookmark has neither children nor a count. The
    // root's 3 covers them all.
    if (level < levels)
      item += " /First " + reference(number + 1) + " /Last " + reference(number + 1) + " /Count " +
              std::to_string(levels - level);
    objects[number] = item + " >>";
  }
  write_objects(path, objects);
}

void make_deep_object_chain_pdf(const std::string& path, int links) {
  std::map<int, std::string> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                     {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                     {3, "<< " + kPage + " /Parent 2 0 R /Chain 4 0 R >>"}};
  for (int link = 0; link < links; ++link) {
    const int number = 4 + link;
    // Each object is an array holding just a reference to the next, and the last holds a number.
    // With 3 links, 4 leads to 5 and 5 to 6, so resolving /Chain in full nests once per link.
    objects[number] = link + 1 < links ? "[" + reference(number + 1) + "]" : "[0]";
  }
  write_objects(path, objects);
}

void make_pages_under_other_generations_pdf(const std::string& path, int pages) {
  std::map<int, std::string> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
  std::map<int, int> generations;
  std::string kids;
  for (int page = 0; page < pages; ++page) {
    const int number = 3 + page;
    kids += reference(number) + " ";
    objects[number] = "<< " + kPage + " /Parent 2 0 R >>";
    // The pages get generations 1, 2, 3 and so on, while /Kids refers to them all with generation
    // 0. A reader that matches generations strictly finds none of them.
    generations[number] = page + 1;
  }
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  write_objects(path, objects, generations);
}

void make_page_updated_under_another_generation_pdf(const std::string& path, int pages) {
  std::map<int, std::string> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
  std::string kids;
  for (int page = 0; page < pages; ++page) {
    kids += reference(3 + page) + " ";
    objects[3 + page] = "<< " + kPage + " /Parent 2 0 R >>";
  }
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  write_objects(path, objects);
  // The update: the last page again, under generation 1.
  std::string out = read_whole_file(path);
  // "startxref" and its newline are 10 characters, and stoul stops at the end of the number. The
  // update needs this offset for /Prev.
  const size_t previous = std::stoul(out.substr(out.rfind("startxref") + 10));
  // Pages start at object 3, so the last is 2 + pages. There has to be at least one page, or this
  // would be the page tree.
  const int last = 2 + pages;
  const size_t offset = out.size();
  // The rotation tells this version of the page from the first one. /Kids still refers to
  // generation 0.
  out += std::to_string(last) + " 1 obj\n<< " + kPage + " /Parent 2 0 R /Rotate 90 >>\nendobj\n";
  const size_t xref = out.size();
  char entry[32];
  std::snprintf(entry, sizeof entry, "%010zu 00001 n \n", offset);
  // The new table covers one object; the others are found through /Prev. No object is added, so
  // /Size stays the same.
  out += "xref\n" + std::to_string(last) + " 1\n" + entry + "trailer\n<< /Size " + std::to_string(last + 1) +
         " /Root 1 0 R /Prev " + std::to_string(previous) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  write_file(path, out);
}

void make_looping_page_tree_pdf(const std::string& path) {
  // Object 4 is a child of the root and lists the root as its own child, so a walk that does not
  // remember visited nodes never ends.
  write_objects(path, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                       {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                       {3, "<< " + kPage + " /Parent 2 0 R >>"},
                       {4, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"}});
}

void make_bulky_pdf(const std::string& path, int pages, size_t bulk, const std::string& user_password) {
  make_numbered_pdf(path, pages);
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str());
  // The fixed seed gives the same bytes on each run, and random bytes do not compress, so the file
  // really grows by about bulk bytes.
  std::mt19937 random(7);
  std::string noise(bulk, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  // Filtered as JPEG data, which no writer decodes or compresses again.
  auto image = pdf.newStream(noise);
  image.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  image.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  image.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(8));
  image.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(8));
  image.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
  image.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  image.getDict().replaceKey("/Filter", QPDFObjectHandle::newName("/DCTDecode"));
  auto page = pdf.getAllPages().at(0);
  // Other pages may share the resource dictionary, so a copy is changed. No content draws the
  // image, which leaves the page's text and look as they were.
  auto resources = page.getKey("/Resources").shallowCopy();
  auto xobjects = QPDFObjectHandle::newDictionary();
  xobjects.replaceKey("/Bulk", image);
  resources.replaceKey("/XObject", xobjects);
  page.replaceKey("/Resources", resources);
  // QPDF reads objects from the input while it writes, so the output goes to another file and
  // replaces the input afterwards.
  const std::string temp = path + ".bulky";
  QPDFWriter writer(pdf, temp.c_str());
  writer.setCompressStreams(false);
  if (!user_password.empty())
    writer.setR6EncryptionParameters(user_password.c_str(), (user_password + "-owner").c_str(), true, true, true, true,
                                     true, true, qpdf_r3p_full, true);
  writer.write();
  if (std::rename(temp.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot write " + path);
}

void make_slow_to_draw_pdf(const std::string& path, int megabytes, int draws) {
  std::string form = deflated(deflated_zeros(static_cast<size_t>(megabytes) << 20));
  std::string content;
  // Each draw has the reader go through the whole decoded form again unless it keeps the result:
  // 64 MiB drawn 1000 times is 64000 MiB of white space.
  for (int i = 0; i < draws; ++i) content += "/Fm0 Do\n";
  write_objects(path, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                       {3, "<< " + kPage + " /Parent 2 0 R /Resources << /XObject << /Fm0 5 0 R >> >> /Contents 4 0 R >>"},
                       {4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"},
                       {5, "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Filter [/FlateDecode /FlateDecode]"
                           " /Length " + std::to_string(form.size()) + " >>\nstream\n" + form + "\nendstream"}});
}

void make_plain_then_slow_pdf(const std::string& path) {
  const std::string plain = path + ".plain", slow = path + ".slow";
  make_numbered_pdf(plain, 1);
  make_slow_to_draw_pdf(slow, 64, 1000);
  // The plain page comes first and the slow one second. The shell runs this command, so path must
  // not contain a single quote.
  int joined = std::system(("qpdf --empty --pages '" + plain + "' '" + slow + "' -- '" + path + "'").c_str());
  // Both parts are removed before the result is checked, so a failed join leaves none behind.
  std::remove(plain.c_str());
  std::remove(slow.c_str());
  if (joined != 0) throw std::runtime_error("qpdf could not join the plain and the slow page");
}

void make_rc4_pdf_stating_zero_key_length(const std::string& path, int pages) {
  make_numbered_pdf(path, pages);
  {
    // The block closes the writer before its file is read back and changed.
    QPDF pdf;
    pdf.processFile(path.c_str());
    QPDFWriter writer(pdf, (path + ".rc4").c_str());
    writer.setObjectStreamMode(qpdf_o_disable);
    // The empty user password lets a reader open the file without being given one.
    writer.setR3EncryptionParametersInsecure("", "owner", true, true, true, true, true, true, qpdf_r3p_full);
    writer.write();
  }
  std::string bytes = read_whole_file(path + ".rc4");
  std::remove((path + ".rc4").c_str());
  const std::string stated = "/Length 128";
  // The encryption dictionary is not itself encrypted, so its key length can be found as plain
  // text.
  auto at = bytes.find(stated);
  if (at == std::string::npos) throw std::runtime_error("no key length in the encryption dictionary");
  bytes.replace(at, stated.size(), "/Length   0");  // same width: offsets stay right
  write_file(path, bytes);
}

void make_stray_hash_name_pdf(const std::string& path) {
  auto page = [](const std::string& extra, int contents) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
           std::to_string(contents) + " 0 R" + extra + " >>";
  };
  auto content = [](const std::string& text) {
    const std::string ops = "BT /F1 24 Tf 72 700 Td (" + text + ") Tj ET";
    return "<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream";
  };
  // In a PDF name, # introduces two hexadecimal digits. Neither "Na" nor "St" is such a pair, so
  // both extra keys on the first page hold a stray #. The second page has no such key.
  write_objects(path, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                       {2, "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>"},
                       {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                       {4, page(" /Stamp#Name /A#Stamp", 6)},
                       {5, page("", 7)},
                       {6, content("Stamped one")},
                       {7, content("Stamped two")}});
}

}  // namespace zarvo::test
