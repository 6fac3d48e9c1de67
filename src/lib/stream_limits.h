#pragma once

// Stream data is decoded in this process only under a cap. A few kilobytes
// of nested Flate layers can stand for gigabytes: decoded whole they would
// take that much memory, and even decoded piece by piece they cost minutes
// for nothing a user wants. A stream past the cap is left as it is stored.

#include <qpdf/Constants.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <cstdint>
#include <map>

#include "lib/result.h"

namespace zarvo {

// No page needs a stream this large decoded: a 600 dpi A4 scan in colour
// is about 100 MB of samples, and a stream past the cap is still written,
// only not decoded and encoded anew.
inline constexpr std::uint64_t kMaxDecodedStreamBytes = std::uint64_t{256} << 20;

enum class StreamDecoding {
  whole,        // every decoded byte went to the sink
  too_large,    // the decoded data passed the cap; the sink got a part of it
  not_decoded,  // a filter is not decoded at this level: the sink got nothing
  failed,       // the data does not decode (or the sink refused more)
};

// Pipes the stream's data, decoded at `level`, into `sink` piece by piece,
// stopping as soon as it passes `limit` bytes; the sink is finished in every
// case but not_decoded. Nothing is held whole.
StreamDecoding pipe_decoded(QPDFObjectHandle stream, Pipeline& sink, qpdf_stream_decode_level_e level,
                            std::uint64_t limit = kMaxDecodedStreamBytes);

// Whether the stream, decoded at `level`, could pass `limit` bytes, judged
// from its stored length and filters alone (a Flate layer inflates at most
// about a thousandfold): false is sure, true means it has to be tried.
bool may_decode_past(QPDFObjectHandle stream, qpdf_stream_decode_level_e level, std::uint64_t limit);

// QPDF decodes an object stream (/ObjStm) whole the first time it reads an
// object kept in it. Refuses, with a message for the user, a document with
// an object stream that decodes past `limit` bytes, before anything reads
// from it; real ones hold a few hundred objects in kilobytes.
Status check_object_streams(QPDF& pdf, std::uint64_t limit = kMaxDecodedStreamBytes);
// The same with the document's cross-reference table at hand (a copy of it
// costs tens of milliseconds on a long document).
Status check_object_streams(QPDF& pdf, const std::map<QPDFObjGen, QPDFXRefEntry>& xref,
                            std::uint64_t limit = kMaxDecodedStreamBytes);

// The refusal of object stream `number`, which decodes past `limit` bytes.
std::string object_stream_past_limit_text(int number, std::uint64_t limit = kMaxDecodedStreamBytes);

// Makes the writer store as they are the streams that decode past `limit`
// (setFilterOnWrite(false)), so that writing the document never decodes
// them; the writer decodes the others as it is told. Finding out decodes
// at most kDecodingBudgetInLimits times `limit` bytes in all, plus one
// stream: streams that might pass the limit after that are stored as they
// are untried.
inline constexpr std::uint64_t kDecodingBudgetInLimits = 4;
void keep_oversized_streams_encoded(QPDF& pdf, std::uint64_t limit = kMaxDecodedStreamBytes);

}  // namespace zarvo
