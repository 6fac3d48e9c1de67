#include "commands/shared/pdf_rewrite.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <atomic>
#include <system_error>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/pdf_io.h"
#include "lib/stream_limits.h"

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

// zlib's best level with its other settings as they come. Its largest
// match table (memory level 9) gave larger streams in sum on real files.
int deflate_init_best(z_stream& stream) { return deflateInit(&stream, Z_BEST_COMPRESSION); }

std::optional<std::string> deflate_best(const unsigned char* data, size_t size) {
  z_stream out{};
  if (deflate_init_best(out) != Z_OK) return std::nullopt;
  std::string packed(deflateBound(&out, static_cast<uLong>(size)), '\0');
  out.next_in = const_cast<Bytef*>(data);
  out.avail_in = static_cast<uInt>(size);
  out.next_out = reinterpret_cast<Bytef*>(packed.data());
  out.avail_out = static_cast<uInt>(packed.size());
  const int status = deflate(&out, Z_FINISH);
  packed.resize(packed.size() - out.avail_out);
  deflateEnd(&out);
  if (status != Z_STREAM_END) return std::nullopt;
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

// The rows of a PNG-predicted stream (each row opens with its predictor
// byte) turned back into the plain bytes, row by row as they come.
class PngRows {
 public:
  PngRows(size_t row_bytes, size_t pixel_bytes)
      : row_(row_bytes + 1, '\0'), previous_(row_bytes, '\0'), pixel_bytes_(pixel_bytes) {}

  // Appends the plain bytes of the rows completed by `data` to `plain`;
  // false on a predictor byte that names no predictor.
  bool feed(const unsigned char* data, size_t size, std::string& plain) {
    while (size > 0) {
      const size_t n = std::min(size, row_.size() - filled_);
      std::copy(data, data + n, row_.begin() + static_cast<std::ptrdiff_t>(filled_));
      filled_ += n, data += n, size -= n;
      if (filled_ < row_.size()) break;
      if (!decode_row(plain)) return false;
    }
    return true;
  }

  // Decodes a last row cut short as far as it goes (a byte depends only on
  // the row above and on what stands before it). Readers differ in what they
  // make of the rest of such a row (some fill it with leftovers of earlier
  // rows), so it is accepted only where nothing reads that far: false unless
  // the data ended with a whole row or, in all, gave the `needed` bytes.
  bool finish(std::string& plain, std::optional<size_t> needed) {
    if (filled_ == 0) return true;
    if (!needed || !decode_row(plain)) return false;
    return produced_ >= *needed;
  }

 private:
  bool decode_row(std::string& plain) {
    const auto kind = static_cast<unsigned char>(row_[0]);
    if (kind > 4) return false;
    auto* cur = reinterpret_cast<unsigned char*>(row_.data() + 1);
    auto* up = reinterpret_cast<unsigned char*>(previous_.data());
    const size_t length = filled_ - 1;
    for (size_t i = 0; i < length; ++i) {
      const int a = i >= pixel_bytes_ ? cur[i - pixel_bytes_] : 0, b = up[i];
      const int c = i >= pixel_bytes_ ? up[i - pixel_bytes_] : 0;
      int predicted = 0;
      if (kind == 1) predicted = a;
      if (kind == 2) predicted = b;
      if (kind == 3) predicted = (a + b) / 2;
      if (kind == 4) {
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      cur[i] = static_cast<unsigned char>(cur[i] + predicted);
    }
    std::copy(cur, cur + length, previous_.begin());
    plain.append(previous_, 0, length);
    produced_ += length;
    filled_ = 0;
    return true;
  }

  std::string row_, previous_;
  size_t pixel_bytes_, filled_ = 0, produced_ = 0;
};

// Inflates `raw` and deflates it again at level 9, piece by piece, up to
// the decoded size a stream may have (kMaxDecodedStreamBytes). With
// `rows`, the PNG predictor is undone on the way and the plain bytes are
// deflated; data ending in a part of a row must give the `needed` bytes.
// Nothing when the data does not inflate to its end or the new form is not
// smaller; no bytes at all when it inflates to nothing.
std::optional<std::string> reflate_best(const std::string& raw, std::optional<PngRows> rows = std::nullopt,
                                        std::optional<size_t> needed = std::nullopt) {
  z_stream in{}, out{};
  if (inflateInit(&in) != Z_OK) return std::nullopt;
  if (deflate_init_best(out) != Z_OK) {
    inflateEnd(&in);
    return std::nullopt;
  }
  std::string packed, plain;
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
    if (in.total_out > kMaxDecodedStreamBytes) ok = false;  // left as it is stored
    inflated = status == Z_STREAM_END;
    if (ok && !inflated && in.avail_out != 0 && in.avail_in == 0) ok = false;  // cut short
    if (ok && inflated && in.total_out == 0) break;  // nothing to deflate
    const int flush = inflated ? Z_FINISH : Z_NO_FLUSH;
    if (ok && rows) {
      plain.clear();
      ok = rows->feed(piece, sizeof piece - in.avail_out, plain) && (!inflated || rows->finish(plain, needed)) &&
           deflate_piece(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), flush);
    } else if (ok) {
      ok = deflate_piece(piece, sizeof piece - in.avail_out, flush);
    }
  }
  const bool empty = in.total_out == 0;
  inflateEnd(&in);
  deflateEnd(&out);
  if (!ok || !inflated) return std::nullopt;
  if (empty) return std::string();  // stored plain: no filter needed
  return packed;
}

// Deflates the bytes it is given at level 9, giving up (refusing more)
// once the result reaches `ceiling` bytes: then it would not be smaller
// than what is stored already.
class DeflatingSink : public Pipeline {
 public:
  explicit DeflatingSink(size_t ceiling) : Pipeline("deflate at the best level", nullptr), ceiling_(ceiling) {
    ready_ = deflate_init_best(stream_) == Z_OK;
  }
  ~DeflatingSink() override {
    if (ready_) deflateEnd(&stream_);
  }
  DeflatingSink(const DeflatingSink&) = delete;
  DeflatingSink& operator=(const DeflatingSink&) = delete;

  void write(const unsigned char* data, size_t len) override {
    while (len > 0) {
      const size_t take = std::min<size_t>(len, 1 << 20);
      deflate_piece(data, take, Z_NO_FLUSH);
      data += take, len -= take;
    }
  }
  void finish() override {
    deflate_piece(nullptr, 0, Z_FINISH);
    finished_ = true;
  }
  // The deflated bytes, once all came and the result is under the ceiling.
  const std::string* result() const { return finished_ && packed_.size() < ceiling_ ? &packed_ : nullptr; }

 private:
  void deflate_piece(const unsigned char* data, size_t size, int flush) {
    if (!ready_ || finished_) throw std::logic_error("deflate not ready");
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    int status = Z_OK;
    do {
      const size_t at = packed_.size();
      packed_.resize(at + (1 << 16));
      stream_.next_out = reinterpret_cast<Bytef*>(packed_.data() + at);
      stream_.avail_out = 1 << 16;
      status = deflate(&stream_, flush);
      packed_.resize(at + (1 << 16) - stream_.avail_out);
      if (status == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
      if (packed_.size() >= ceiling_) throw std::length_error("no smaller than the stored data");
    } while (stream_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
  }

  z_stream stream_{};
  bool ready_ = false, finished_ = false;
  size_t ceiling_;
  std::string packed_;
};

// The bytes an image's samples take, where the stream is an image whose
// colour space tells how many components a sample has.
std::optional<size_t> image_sample_bytes(QPDFObjectHandle dict) {
  if (!dict.getKey("/Subtype").isNameAndEquals("/Image")) return std::nullopt;
  auto number = [&](const char* key) {
    auto value = dict.getKey(key);
    return value.isInteger() ? value.getIntValue() : -1;
  };
  long long components = -1, bits = number("/BitsPerComponent");
  auto space = dict.getKey("/ColorSpace");
  auto family = space.isArray() && space.getArrayNItems() > 0 ? space.getArrayItem(0) : space;
  if (dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue()) {
    components = 1, bits = 1;
  } else if (family.isName()) {
    const std::string name = family.getName();
    if (name == "/DeviceGray" || name == "/CalGray" || name == "/Indexed" || name == "/Separation") components = 1;
    if (name == "/DeviceRGB" || name == "/CalRGB" || name == "/Lab") components = 3;
    if (name == "/DeviceCMYK") components = 4;
    if (name == "/ICCBased" && space.getArrayNItems() > 1 && space.getArrayItem(1).isStream()) {
      auto n = space.getArrayItem(1).getDict().getKey("/N");
      if (n.isInteger()) components = n.getIntValue();
    }
    if (name == "/DeviceN" && space.getArrayNItems() > 1 && space.getArrayItem(1).isArray())
      components = space.getArrayItem(1).getArrayNItems();
  }
  const long long width = number("/Width"), height = number("/Height");
  if (components < 1 || components > 32 || bits < 1 || bits > 16 || width < 1 || height < 1 || width > (1 << 24) ||
      height > (1 << 24))
    return std::nullopt;
  return (static_cast<size_t>(width * components * bits) + 7) / 8 * static_cast<size_t>(height);
}

// The row layout of a Flate stream's PNG predictor, if it has one that
// makes sense.
std::optional<PngRows> png_rows_of(QPDFObjectHandle parms) {
  if (parms.isArray() && parms.getArrayNItems() == 1) parms = parms.getArrayItem(0);
  if (!parms.isDictionary()) return std::nullopt;
  auto number = [&](const char* key, long long fallback) {
    auto value = parms.getKey(key);
    return value.isInteger() ? value.getIntValue() : fallback;
  };
  const long long predictor = number("/Predictor", 1), colors = number("/Colors", 1),
                  bits = number("/BitsPerComponent", 8), columns = number("/Columns", 1);
  if (predictor < 10 || predictor > 15 || colors < 1 || colors > 32 || columns < 1 || columns > (1 << 24) ||
      (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16))
    return std::nullopt;
  const auto pixel_bits = static_cast<size_t>(colors * bits);
  const size_t row_bytes = (pixel_bits * static_cast<size_t>(columns) + 7) / 8;
  if (row_bytes > (size_t{1} << 24)) return std::nullopt;  // no real image has rows of 16 MB
  return PngRows(row_bytes, (pixel_bits + 7) / 8);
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

// A filter array of one name says what the name alone says, in fewer bytes
// (many writers spell every stream's filter so). Its parameters follow it
// out of their array; any other arrangement is left as it is.
void unwrap_single_filter(QPDFObjectHandle dict) {
  auto filter = dict.getKey("/Filter");
  if (!filter.isArray() || filter.getArrayNItems() != 1 || !filter.getArrayItem(0).isName()) return;
  auto parms = dict.getKey("/DecodeParms");
  if (parms.isArray()) {
    if (parms.getArrayNItems() != 1) return;
    auto only = parms.getArrayItem(0);
    if (only.isNull()) {
      dict.removeKey("/DecodeParms");
    } else {
      dict.replaceKey("/DecodeParms", only);
    }
  } else if (!parms.isNull()) {
    return;
  }
  dict.replaceKey("/Filter", filter.getArrayItem(0));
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
    std::optional<PngRows> rows;  // a PNG predictor, which may cost more than it saves
    std::optional<size_t> samples;  // the bytes an image's samples take
    std::optional<std::string> packed;
    bool plain = false;  // `packed` holds the bytes without the predictor
  };
  std::vector<Job> jobs;
  for (auto& stream : all_streams(pdf)) {
    try {
      auto dict = stream.getDict();
      if (dict.hasKey("/F")) continue;
      unwrap_single_filter(dict);
      const auto filters = filters_of(dict.getKey("/Filter"));
      if (filters.empty()) continue;
      auto raw = stream.getRawStreamData();
      std::string data(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
      raw.reset();
      if (filters.size() == 1 && is_flate(filters[0])) {
        jobs.push_back({stream, std::move(data), png_rows_of(dict.getKey("/DecodeParms")), image_sample_bytes(dict),
                        std::nullopt});
      } else if (std::all_of(filters.begin(), filters.end(), is_lossless_coding)) {
        // Decoded and deflated piece by piece: layers of Flate over
        // gigabytes of zeros are a few kilobytes, and nothing smaller than
        // those comes out of them.
        DeflatingSink packed(data.size());
        if (pipe_decoded(stream, packed, qpdf_dl_generalized) == StreamDecoding::whole && packed.result())
          stream.replaceStreamData(*packed.result(), QPDFObjectHandle::newName("/FlateDecode"),
                                   QPDFObjectHandle::newNull());
      }
    } catch (const std::exception&) {
      // One stream that cannot be read or replaced stays as it was.
    }
  }

  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < jobs.size(); i = next++) {
      auto& job = jobs[i];
      job.packed = reflate_best(job.raw);
      if (!job.rows) continue;
      // Predictors help photographs and hurt some drawings: keep the
      // smaller of the two, the image's samples being the same either way.
      auto plain = reflate_best(job.raw, job.rows, job.samples);
      if (plain && (!job.packed || plain->size() < job.packed->size())) {
        job.packed = std::move(plain);
        job.plain = true;
      }
    }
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
      // Only the Flate layer was redone: its parameters (a predictor) stay,
      // unless the bytes are now stored without the predictor.
      auto dict = job.stream.getDict();
      if (job.packed->empty()) {
        job.stream.replaceStreamData("", QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        continue;
      }
      job.stream.replaceStreamData(*job.packed, dict.getKey("/Filter"),
                                   job.plain ? QPDFObjectHandle::newNull() : dict.getKey("/DecodeParms"));
    } catch (const std::exception&) {
    }
  }
}

namespace {

// Points every reference to a key of `merged` inside `object` (a direct
// dictionary or array, followed into its direct parts) at the stream kept
// in its place.
void redirect_references(QPDFObjectHandle object, const std::map<QPDFObjGen, QPDFObjectHandle>& merged) {
  auto replacement = [&](QPDFObjectHandle item) -> std::optional<QPDFObjectHandle> {
    if (!item.isIndirect()) return std::nullopt;
    auto found = merged.find(item.getObjGen());
    if (found == merged.end()) return std::nullopt;
    return found->second;
  };
  if (object.isDictionary()) {
    for (const auto& key : object.getKeys()) {
      auto item = object.getKey(key);
      if (auto kept = replacement(item)) {
        object.replaceKey(key, *kept);
      } else if (!item.isIndirect()) {
        redirect_references(item, merged);
      }
    }
  } else if (object.isArray()) {
    const int count = object.getArrayNItems();
    for (int i = 0; i < count; ++i) {
      auto item = object.getArrayItem(i);
      if (auto kept = replacement(item)) {
        object.setArrayItem(i, *kept);
      } else if (!item.isIndirect()) {
        redirect_references(item, merged);
      }
    }
  }
}

}  // namespace

void merge_identical_streams(QPDF& pdf) {
  // Streams are told apart by their dictionary, size and a hash of their
  // data first, and their data compared only where all of these agree.
  std::map<std::string, std::vector<QPDFObjectHandle>> alike;
  std::map<QPDFObjGen, QPDFObjectHandle> merged;
  auto data_of = [](QPDFObjectHandle stream) {
    auto raw = stream.getRawStreamData();
    return std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
  };
  try {
    for (auto& stream : all_streams(pdf)) {
      auto dict = stream.getDict();
      if (dict.hasKey("/F")) continue;
      // The dictionary as written, /Length aside (it follows the data).
      auto copy = dict.shallowCopy();
      copy.removeKey("/Length");
      const std::string data = data_of(stream);
      auto& candidates = alike[copy.unparse() + '\0' + std::to_string(data.size()) + '\0' +
                               std::to_string(std::hash<std::string>{}(data))];
      auto same = std::find_if(candidates.begin(), candidates.end(),
                               [&](QPDFObjectHandle other) { return data_of(other) == data; });
      if (same != candidates.end()) {
        merged.emplace(stream.getObjGen(), *same);
      } else {
        candidates.push_back(stream);
      }
    }
    if (merged.empty()) return;
    redirect_references(pdf.getTrailer(), merged);
    for (auto& object : pdf.getAllObjects())
      redirect_references(object.isStream() ? object.getDict() : object, merged);
  } catch (const std::exception&) {
    // What was redirected points at an identical stream; the rest stays.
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
  merge_identical_streams(pdf);
  // Stream data goes out exactly as the passes left it; the writer's own
  // compression then applies only to the object and cross-reference streams
  // it makes.
  for (auto& stream : all_streams(pdf)) stream.setFilterOnWrite(false);

  auto output = OutputFile::beside(path);
  if (!output) return Status::failure(output.error());
  // Object and cross-reference streams are deflated by the writer: at the
  // best level, as the streams themselves.
  auto written = write_pdf_file_best_flate(pdf, output->path(), [](QPDFWriter& writer) {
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
