#include "lib/stream_limits.h"

#include <qpdf/Pl_Count.hh>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lib/format.h"

namespace zarvo {
namespace {

// Passes data on until `limit` bytes went through, then refuses more; QPDF
// takes the refusal for a decoding error and stops reading the stream.
class LimitedPipeline : public Pipeline {
 public:
  LimitedPipeline(Pipeline& next, std::uint64_t limit) : Pipeline("decoded stream limit", &next), limit_(limit) {}

  void write(unsigned char const* data, size_t len) override {
    if (len > limit_ - count_) {
      passed_ = true;
      throw std::length_error("decoded stream data past the limit");
    }
    count_ += len;
    getNext()->write(data, len);
  }
  void finish() override { getNext()->finish(); }
  bool passed() const { return passed_; }

 private:
  std::uint64_t limit_;
  std::uint64_t count_ = 0;
  bool passed_ = false;
};

// How many times longer a filter's output can be than its input, and the
// level from which QPDF decodes it; nothing for filters it never decodes
// (or whose output has no such bound).
struct FilterGrowth {
  std::string_view name;
  double most;
  qpdf_stream_decode_level_e level;
};

constexpr FilterGrowth kGrowth[] = {
    // deflate: a 258-byte match costs at least two bits
    {"/FlateDecode", 1032, qpdf_dl_generalized},
    {"/Fl", 1032, qpdf_dl_generalized},
    // LZW: a 12-bit code stands for at most 4096 bytes
    {"/LZWDecode", 2731, qpdf_dl_generalized},
    {"/LZW", 2731, qpdf_dl_generalized},
    // ASCII85: "z" stands for four zero bytes
    {"/ASCII85Decode", 4, qpdf_dl_generalized},
    {"/A85", 4, qpdf_dl_generalized},
    {"/ASCIIHexDecode", 1, qpdf_dl_generalized},
    {"/AHx", 1, qpdf_dl_generalized},
    // run length: two bytes stand for up to 128
    {"/RunLengthDecode", 64, qpdf_dl_specialized},
    {"/RL", 64, qpdf_dl_specialized},
};

std::vector<QPDFObjectHandle> filters_of(QPDFObjectHandle dict) {
  auto filter = dict.getKey("/Filter");
  if (filter.isArray()) return filter.getArrayAsVector();
  if (filter.isNull()) return {};
  return {filter};
}

}  // namespace

StreamDecoding pipe_decoded(QPDFObjectHandle stream, Pipeline& sink, qpdf_stream_decode_level_e level,
                            std::uint64_t limit) {
  LimitedPipeline limited(sink, limit);
  try {
    // Without a pipeline QPDF only tells whether it would decode: with one
    // it pipes the stored bytes instead when it would not.
    bool decodes = false;
    stream.pipeStreamData(nullptr, &decodes, 0, level, true, false);
    if (!decodes) return StreamDecoding::not_decoded;
    // QPDF takes the limit's refusal for a decoding error and returns false;
    // data held in memory lets it through as the exception it is.
    const bool ok = stream.pipeStreamData(&limited, &decodes, 0, level, true, false);
    if (limited.passed()) return StreamDecoding::too_large;
    return ok ? StreamDecoding::whole : StreamDecoding::failed;
  } catch (const std::exception&) {
    return limited.passed() ? StreamDecoding::too_large : StreamDecoding::failed;
  }
}

bool may_decode_past(QPDFObjectHandle stream, qpdf_stream_decode_level_e level, std::uint64_t limit) {
  try {
    auto dict = stream.getDict();
    auto length = dict.getKey("/Length");
    const auto filters = filters_of(dict);
    if (filters.empty() || level == qpdf_dl_none) return false;
    if (!length.isInteger() || length.getIntValue() < 0) return true;
    double most = static_cast<double>(length.getIntValue());
    for (auto filter : filters) {
      const FilterGrowth* growth = nullptr;
      for (const auto& known : kGrowth)
        if (filter.isNameAndEquals(std::string(known.name))) growth = &known;
      if (!growth) return true;  // decoded only at a level without a bound (DCT), or never: tried
      if (growth->level > level) return false;  // QPDF decodes all of a stream's filters or none
      most *= growth->most;
    }
    return most > static_cast<double>(limit);
  } catch (const std::exception&) {
    return true;
  }
}

Status check_object_streams(QPDF& pdf, std::uint64_t limit) {
  try {
    return check_object_streams(pdf, pdf.getXRefTable(), limit);
  } catch (const std::exception&) {
    return success();  // QPDF reports what is wrong with the table when it reads objects
  }
}

Status check_object_streams(QPDF& pdf, const std::map<QPDFObjGen, QPDFXRefEntry>& xref, std::uint64_t limit) {
  std::set<int> streams;
  for (const auto& [object, entry] : xref)
    if (entry.getType() == 2) streams.insert(entry.getObjStreamNumber());
  for (int number : streams) {
    StreamDecoding decoded = StreamDecoding::whole;
    try {
      auto stream = pdf.getObjectByID(number, 0);
      if (!stream.isStream() || !may_decode_past(stream, qpdf_dl_specialized, limit)) continue;
      Pl_Discard discard;
      decoded = pipe_decoded(stream, discard, qpdf_dl_specialized, limit);
    } catch (const std::exception&) {
      continue;  // reading the objects reports what is wrong with it
    }
    if (decoded == StreamDecoding::too_large) return Status::failure(object_stream_past_limit_text(number, limit));
  }
  return success();
}

std::string object_stream_past_limit_text(int number, std::uint64_t limit) {
  return format_message("luồng đối tượng (/ObjStm) {} giải nén ra hơn {} MB",
                        {std::to_string(number), std::to_string(limit >> 20)});
}

void keep_oversized_streams_encoded(QPDF& pdf, std::uint64_t limit) {
  std::vector<QPDFObjectHandle> objects;
  try {
    objects = pdf.getAllObjects();
  } catch (const std::exception&) {
    return;  // the writer reports what cannot be read
  }
  // Finding out costs a decode up to the limit: a file of many small bombs
  // would cost that many times over. Past a few limits' worth of decoding,
  // the streams still in doubt are left as stored without trying.
  const std::uint64_t budget = kDecodingBudgetInLimits * limit;
  std::uint64_t spent = 0;
  for (auto& object : objects) {
    try {
      // The level QPDFWriter decodes at unless told otherwise.
      if (!object.isStream() || !object.getFilterOnWrite() || !may_decode_past(object, qpdf_dl_generalized, limit))
        continue;
      if (spent >= budget) {
        object.setFilterOnWrite(false);
        continue;
      }
      Pl_Discard discard;
      Pl_Count counted("decoded stream size", &discard);
      const auto decoded = pipe_decoded(object, counted, qpdf_dl_generalized, limit);
      spent += static_cast<std::uint64_t>(counted.getCount());
      if (decoded == StreamDecoding::too_large) object.setFilterOnWrite(false);
    } catch (const std::exception&) {
      // A stream that cannot be read is the writer's to report.
    }
  }
}

}  // namespace zarvo
