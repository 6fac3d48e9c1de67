#pragma once

// What compress_pdf and repair_pdf share: reading and sizing the input, the
// clean-up passes on the loaded document, writing it anew and the size texts
// of their messages.

#include <qpdf/QPDF.hh>

#include <cstdint>
#include <string>

#include "lib/result.h"

namespace zarvo {

// "1023 B", "1.5 KB", "5120.0 MB": binary units, one decimal from KB on.
std::string format_file_size(std::uint64_t bytes);

// A number with exactly one decimal, rounded to the nearest tenth (an exact
// tie to the even digit); a negative value keeps its sign ("-0.0").
std::string one_decimal(double value);

// The saving of a rewrite in percent, negative when the output grew; 0 for
// an empty input.
double saved_percent(std::uint64_t before, std::uint64_t after);

// The size of the input after checking that it exists. The error is the
// whole reply message ("File không tồn tại: ..." or "Không thể đọc metadata:
// ...").
Result<std::uint64_t> input_file_size(const std::string& path);

// The size of the written output; the error is the whole reply message.
Result<std::uint64_t> output_file_size(const std::string& path);

// Compresses with zlib level 9 every stream that has no filter yet, keeping
// the result only where it saves more than 19 bytes. Streams that cannot be
// read are left as they are.
void compress_unfiltered_streams(QPDF& pdf);

// Drops empty content streams from the pages' /Contents (a page whose only
// content is empty loses the entry). Other empty streams stay: an empty
// form, appearance or embedded file is still referenced by name or required
// where it stands, and dropping it would break its owner.
void drop_empty_content_streams(QPDF& pdf);

// Deflates anew at level 9 the FlateDecode layer of every stream whose only
// filter it is, keeping the result only where it is smaller. What the stream
// decodes to stays exactly as it was, so no image or content changes; a PNG
// predictor stays where it pays, and is undone where the plain bytes deflate
// smaller. A stream whose data does not
// inflate cleanly, or that decodes past kMaxDecodedStreamBytes, is left as
// it is. A stream coded by a chain of lossless filters (ASCII85 around
// Flate, say) is decoded and stored flated once instead, where that is
// smaller. Nothing is decoded whole: memory stays bounded whatever a stream
// decodes to.
void recompress_flate_streams(QPDF& pdf);

// Makes streams whose dictionaries (but for /Length) and stored bytes are
// identical into one: every reference to a later copy points at the first,
// and the copies, referenced no more, are not written.
void merge_identical_streams(QPDF& pdf);

// Writes the document atomically to `path`: Flate streams recompressed
// (recompress_flate_streams), identical streams written once
// (merge_identical_streams), other stream data exactly as it is in memory,
// the other objects packed into compressed object streams. Only objects
// reachable from the trailer are written, numbered afresh. With
// `keep_if_not_smaller`, the file's original bytes, a rewrite that is not
// smaller than them is dropped and these bytes are written unchanged
// instead. The error is the system's text, or QPDF's when the document
// cannot be written.
Status write_rewritten_pdf(QPDF& pdf, const std::string& path, const std::string* keep_if_not_smaller = nullptr);

}  // namespace zarvo
