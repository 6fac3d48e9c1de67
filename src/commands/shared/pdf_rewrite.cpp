#include "commands/shared/pdf_rewrite.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <zlib.h>

#include <cstdio>
#include <optional>

#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/pdf_io.h"

namespace zarvo {

std::string one_decimal(double value) {
  // printf rounds the exact binary value, an exact tie to even: 0.05 (just
  // above a twentieth as a double) gives 0.1, 0.25 gives 0.2.
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string format_file_size(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  if (bytes < 1024 * 1024) return one_decimal(static_cast<double>(bytes) / 1024.0) + " KB";
  return one_decimal(static_cast<double>(bytes) / (1024.0 * 1024.0)) + " MB";
}

double saved_percent(std::uint64_t before, std::uint64_t after) {
  if (before == 0) return 0.0;
  const double b = static_cast<double>(before);
  return (b - static_cast<double>(after)) / b * 100.0;
}

Result<std::uint64_t> input_file_size(const std::string& path) {
  using R = Result<std::uint64_t>;
  if (auto usable = check_input_file(path); !usable) return R::failure(usable.error());
  auto metadata = path_metadata(path);
  if (!metadata) return R::failure(format_message("Không thể đọc metadata: {}", {metadata.error()}));
  return static_cast<std::uint64_t>(metadata->st_size);
}

Result<std::uint64_t> output_file_size(const std::string& path) {
  auto metadata = path_metadata(path);
  if (!metadata)
    return Result<std::uint64_t>::failure(format_message("Không thể đọc metadata output: {}", {metadata.error()}));
  return static_cast<std::uint64_t>(metadata->st_size);
}

namespace {

std::optional<std::string> deflate_best(const unsigned char* data, size_t size) {
  uLongf packed_size = compressBound(static_cast<uLong>(size));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, data, static_cast<uLong>(size),
                Z_BEST_COMPRESSION) != Z_OK)
    return std::nullopt;
  packed.resize(packed_size);
  return packed;
}

// XMP metadata stays plain text so that tools which look for it without a
// PDF parser (and PDF/A checkers) still find it.
bool is_xmp_metadata(QPDFObjectHandle dict) { return dict.getKey("/Type").isNameAndEquals("/Metadata"); }

bool is_empty_stream(QPDFObjectHandle object) {
  if (!object.isStream()) return false;
  try {
    return object.getRawStreamData()->getSize() == 0;
  } catch (const std::exception&) {
    return false;  // unreadable is not the same as empty
  }
}

}  // namespace

void compress_unfiltered_streams(QPDF& pdf) {
  std::vector<QPDFObjectHandle> objects;
  try {
    objects = pdf.getAllObjects();
  } catch (const std::exception&) {
    return;  // the writer reports what cannot be read
  }
  for (auto& object : objects) {
    if (!object.isStream()) continue;
    try {
      auto dict = object.getDict();
      // /F: the data lives in an external file, not in this stream.
      if (dict.hasKey("/Filter") || dict.hasKey("/F") || is_xmp_metadata(dict)) continue;
      auto raw = object.getRawStreamData();
      if (raw->getSize() == 0) continue;
      auto packed = deflate_best(raw->getBuffer(), raw->getSize());
      if (!packed || packed->size() + 19 >= raw->getSize()) continue;
      // A null /DecodeParms also drops any stray parameters, which would
      // otherwise be applied to the new filter.
      object.replaceStreamData(*packed, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    } catch (const std::exception&) {
      // One stream that cannot be read or replaced stays as it was.
    }
  }
}

void drop_empty_content_streams(QPDF& pdf) {
  std::vector<QPDFPageObjectHelper> pages;
  try {
    pages = QPDFPageDocumentHelper(pdf).getAllPages();
  } catch (const std::exception&) {
    return;  // no readable page tree, nothing to tidy
  }
  for (auto& page : pages) {
    auto dict = page.getObjectHandle();
    auto contents = dict.getKey("/Contents");
    if (is_empty_stream(contents)) {
      dict.removeKey("/Contents");
    } else if (contents.isArray()) {
      for (int i = contents.getArrayNItems() - 1; i >= 0; --i)
        if (is_empty_stream(contents.getArrayItem(i))) contents.eraseItem(i);
    }
  }
}

Status write_rewritten_pdf(QPDF& pdf, const std::string& path) {
  try {
    // The writer copies /Size only when the trailer has one; a trailer
    // rebuilt from a damaged file may lack it. The value is the writer's.
    auto trailer = pdf.getTrailer();
    if (trailer.isDictionary() && !trailer.hasKey("/Size"))
      trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(0));
  } catch (const std::exception&) {
  }
  return save_pdf(pdf, path, [](QPDFWriter& writer) {
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
  });
}

}  // namespace zarvo
