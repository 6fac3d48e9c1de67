#include "commands/shared/pdf_rewrite.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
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

namespace {

// Inflates `raw` and deflates it again at level 9, piece by piece: a small
// stream that inflates to gigabytes costs time here, never memory. Nothing
// when the data does not inflate to its end or the new form is not smaller.
std::optional<std::string> reflate_best(const std::string& raw) {
  z_stream in{}, out{};
  if (inflateInit(&in) != Z_OK) return std::nullopt;
  if (deflateInit(&out, Z_BEST_COMPRESSION) != Z_OK) {
    inflateEnd(&in);
    return std::nullopt;
  }
  std::string packed;
  unsigned char piece[1 << 16];
  in.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  in.avail_in = static_cast<uInt>(raw.size());
  bool ok = true, inflated = false;
  auto deflate_piece = [&](const unsigned char* data, size_t size, int flush) {
    out.next_in = const_cast<Bytef*>(data);
    out.avail_in = static_cast<uInt>(size);
    int status = Z_OK;
    do {
      const size_t at = packed.size();
      packed.resize(at + sizeof piece);
      out.next_out = reinterpret_cast<Bytef*>(packed.data() + at);
      out.avail_out = sizeof piece;
      status = deflate(&out, flush);
      packed.resize(at + sizeof piece - out.avail_out);
      if (status == Z_STREAM_ERROR) return false;
    } while (out.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    return packed.size() < raw.size();  // no gain possible any more
  };
  while (ok && !inflated) {
    in.next_out = piece;
    in.avail_out = sizeof piece;
    const int status = inflate(&in, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) ok = false;
    inflated = status == Z_STREAM_END;
    if (ok && !inflated && in.avail_out != 0 && in.avail_in == 0) ok = false;  // cut short
    if (ok) ok = deflate_piece(piece, sizeof piece - in.avail_out, inflated ? Z_FINISH : Z_NO_FLUSH);
  }
  inflateEnd(&in);
  deflateEnd(&out);
  if (!ok || !inflated) return std::nullopt;
  return packed;
}

std::vector<QPDFObjectHandle> filters_of(QPDFObjectHandle filter) {
  if (filter.isArray()) return filter.getArrayAsVector();
  if (filter.isNull()) return {};
  return {filter};
}

bool is_flate(QPDFObjectHandle filter) {
  return filter.isNameAndEquals("/FlateDecode") || filter.isNameAndEquals("/Fl");
}

// Filters that only spell the same bytes another way, which QPDF undoes:
// a chain of them (ASCII85 around Flate, as some writers make) is better
// stored as the bytes themselves, flated once.
bool is_lossless_coding(QPDFObjectHandle filter) {
  for (const char* name : {"/FlateDecode", "/Fl", "/LZWDecode", "/LZW", "/ASCII85Decode", "/A85", "/ASCIIHexDecode",
                           "/AHx", "/RunLengthDecode", "/RL"})
    if (filter.isNameAndEquals(name)) return true;
  return false;
}

std::vector<QPDFObjectHandle> all_streams(QPDF& pdf) {
  std::vector<QPDFObjectHandle> streams;
  try {
    for (auto& object : pdf.getAllObjects())
      if (object.isStream()) streams.push_back(object);
  } catch (const std::exception&) {
    // The writer reports what cannot be read.
  }
  return streams;
}

}  // namespace

void recompress_flate_streams(QPDF& pdf) {
  // Streams are read and replaced one at a time (the document is not safe
  // to share between threads); deflating, nearly all of the time on a long
  // document, runs on every core in between.
  struct Job {
    QPDFObjectHandle stream;
    std::string raw;
    std::optional<std::string> packed;
  };
  std::vector<Job> jobs;
  for (auto& stream : all_streams(pdf)) {
    try {
      auto dict = stream.getDict();
      if (dict.hasKey("/F")) continue;
      const auto filters = filters_of(dict.getKey("/Filter"));
      if (filters.empty()) continue;
      auto raw = stream.getRawStreamData();
      std::string data(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
      raw.reset();
      if (filters.size() == 1 && is_flate(filters[0])) {
        jobs.push_back({stream, std::move(data), std::nullopt});
      } else if (std::all_of(filters.begin(), filters.end(), is_lossless_coding)) {
        auto decoded = stream.getStreamData(qpdf_dl_generalized);
        auto packed = deflate_best(decoded->getBuffer(), decoded->getSize());
        if (packed && packed->size() < data.size())
          stream.replaceStreamData(*packed, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
      }
    } catch (const std::exception&) {
      // One stream that cannot be read or replaced stays as it was.
    }
  }

  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < jobs.size(); i = next++) jobs[i].packed = reflate_best(jobs[i].raw);
  };
  const size_t helpers = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), jobs.size() / 16 + 1);
  std::vector<std::thread> threads;
  try {
    for (size_t i = 1; i < helpers; ++i) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than hoped: the ones running, and this one, do it all.
  }
  work();
  for (auto& thread : threads) thread.join();

  for (auto& job : jobs) {
    if (!job.packed) continue;
    try {
      // Only the Flate layer was redone: its parameters (a predictor) stay.
      auto dict = job.stream.getDict();
      job.stream.replaceStreamData(*job.packed, dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
    } catch (const std::exception&) {
    }
  }
}

Status write_rewritten_pdf(QPDF& pdf, const std::string& path, const std::string* keep_if_not_smaller) {
  try {
    // The writer copies /Size only when the trailer has one; a trailer
    // rebuilt from a damaged file may lack it. The value is the writer's.
    auto trailer = pdf.getTrailer();
    if (trailer.isDictionary() && !trailer.hasKey("/Size"))
      trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(0));
  } catch (const std::exception&) {
  }
  recompress_flate_streams(pdf);
  // Stream data goes out exactly as the passes left it; the writer's own
  // compression then applies only to the object and cross-reference streams
  // it makes.
  for (auto& stream : all_streams(pdf)) stream.setFilterOnWrite(false);

  auto output = OutputFile::beside(path);
  if (!output) return Status::failure(output.error());
  auto written = write_pdf_file(pdf, output->path(), [](QPDFWriter& writer) {
    writer.setCompressStreams(true);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setObjectStreamMode(qpdf_o_generate);
  });
  if (!written) return written;
  if (keep_if_not_smaller && output->size() >= keep_if_not_smaller->size()) {
    int fd = ::open(output->path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return Status::failure(os_error_text(errno));
    if (auto copied = write_all(fd, *keep_if_not_smaller); !copied) {
      ::close(fd);
      return copied;
    }
    if (auto closed = close_checked(fd); !closed) return closed;
    return output->commit();
  }
  return output->commit_flushed();
}

}  // namespace zarvo
