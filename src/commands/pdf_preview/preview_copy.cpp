#include "commands/pdf_preview/preview_copy.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "commands/shared/jpeg_errors.h"

#include <jerror.h>

namespace zarvo {
namespace {

constexpr int kQuality = 85;

// Progressive JPEGs keep every coefficient of the picture while they are
// decoded (3 to 6 bytes a pixel); past this the decoder gives up and the
// photo stays as it was.
constexpr long kMaxDecoderMemory = 128L << 20;

// Several photos are scaled side by side, on at most this many threads.
constexpr unsigned kMaxThreads = 4;

// The encoder's output in a buffer of our own (malloc'ed, grown by
// doubling), so that it can be freed whatever point an error jumps from.
struct Output {
  jpeg_destination_mgr manager;  // first: libjpeg hands back its address
  unsigned char* data;
  size_t capacity;
  size_t size;  // once the encoder is done
};

void output_start(j_compress_ptr info) {
  auto* out = reinterpret_cast<Output*>(info->dest);
  out->manager.next_output_byte = out->data;
  out->manager.free_in_buffer = out->capacity;
}

boolean output_grow(j_compress_ptr info) {
  auto* out = reinterpret_cast<Output*>(info->dest);
  auto* grown = static_cast<unsigned char*>(std::realloc(out->data, out->capacity * 2));
  if (!grown) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
  out->data = grown;
  out->manager.next_output_byte = grown + out->capacity;
  out->manager.free_in_buffer = out->capacity;
  out->capacity *= 2;
  return TRUE;
}

void output_end(j_compress_ptr info) {
  auto* out = reinterpret_cast<Output*>(info->dest);
  out->size = out->capacity - out->manager.free_in_buffer;
}

// One transcoding, in plain data: the function that calls into libjpeg
// jumps back to its start on errors and must hold nothing with a destructor.
struct Transcode {
  const unsigned char* source;
  size_t source_size;
  JDIMENSION width, height;
  int components;
  std::uint64_t pixel_cap;
  Output output;  // data freed by the caller
  JDIMENSION output_width, output_height;
  JpegErrors errors;
};

unsigned reduction_for(JDIMENSION width, JDIMENSION height, std::uint64_t cap) {
  for (unsigned denom : {1u, 2u, 4u}) {
    const std::uint64_t w = (width + denom - 1) / denom, h = (height + denom - 1) / denom;
    if (w * h <= cap) return denom;
  }
  return 8;
}

// True when `t.output` holds the scaled picture.
bool transcode(Transcode& t) {
  jpeg_decompress_struct in{};
  jpeg_compress_struct out{};
  in.err = install_jpeg_errors(t.errors);
  out.err = in.err;
  // Destroying a codec that was never created does nothing.
  if (setjmp(t.errors.jump)) {
    jpeg_destroy_compress(&out);
    jpeg_destroy_decompress(&in);
    return false;
  }
  jpeg_create_decompress(&in);
  in.mem->max_memory_to_use = kMaxDecoderMemory;
  jpeg_mem_src(&in, t.source, t.source_size);
  jpeg_read_header(&in, TRUE);
  J_COLOR_SPACE color = JCS_UNKNOWN;
  if (in.num_components == 1 && in.jpeg_color_space == JCS_GRAYSCALE) color = JCS_GRAYSCALE;
  if (in.num_components == 3 && in.jpeg_color_space == JCS_YCbCr) color = JCS_RGB;
  const unsigned denom = reduction_for(in.image_width, in.image_height, t.pixel_cap);
  if (color == JCS_UNKNOWN || in.num_components != t.components || in.data_precision != 8 ||
      in.image_width != t.width || in.image_height != t.height || denom == 1) {
    jpeg_destroy_decompress(&in);
    return false;
  }
  in.scale_num = 1;
  in.scale_denom = denom;
  in.out_color_space = color;
  jpeg_start_decompress(&in);

  jpeg_create_compress(&out);
  // A quarter of the raw pixels is more than quality 85 takes as a rule.
  t.output.capacity = std::max<size_t>(size_t{1} << 16, size_t{in.output_width} * in.output_height *
                                                             static_cast<size_t>(in.output_components) / 4);
  t.output.data = static_cast<unsigned char*>(std::malloc(t.output.capacity));
  if (!t.output.data) ERREXIT1(&out, JERR_OUT_OF_MEMORY, 0);
  t.output.manager.init_destination = output_start;
  t.output.manager.empty_output_buffer = output_grow;
  t.output.manager.term_destination = output_end;
  out.dest = &t.output.manager;
  out.image_width = in.output_width;
  out.image_height = in.output_height;
  out.input_components = in.output_components;
  out.in_color_space = color;
  jpeg_set_defaults(&out);
  jpeg_set_quality(&out, kQuality, TRUE);
  jpeg_start_compress(&out, TRUE);

  JSAMPARRAY row = (*in.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&in), JPOOL_IMAGE,
                                           in.output_width * in.output_components, 1);
  while (in.output_scanline < in.output_height && !t.errors.cut_short) {
    jpeg_read_scanlines(&in, row, 1);
    jpeg_write_scanlines(&out, row, 1);
  }
  // A picture cut short would show grey where the original shows what it
  // has: the original stays.
  if (t.errors.cut_short) longjmp(t.errors.jump, 1);
  jpeg_finish_compress(&out);
  t.output_width = in.output_width;
  t.output_height = in.output_height;
  jpeg_destroy_compress(&out);
  jpeg_destroy_decompress(&in);
  return true;
}

struct ScaledJpeg {
  std::string data;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The JPEG decoded at the smallest reduction of 1/2, 1/4 or 1/8 (libjpeg
// decodes straight at that size) that brings it within `pixel_cap` (or at 1/8,
// should none), and encoded again at quality 85. Only an 8-bit grey or
// YCbCr picture of exactly `width` x `height` pixels with `components`
// components is scaled; anything else (CMYK, YCCK, RGB without the colour
// transform, damaged or cut-short data, a picture already within the cap)
// gives nothing. Memory stays bounded: rows go straight from the decoder to
// the encoder.
std::optional<ScaledJpeg> scale_down_jpeg(std::string_view jpeg, std::uint32_t width, std::uint32_t height,
                                          int components, std::uint64_t pixel_cap = kPreviewPixelCap) {
  Transcode t{};
  t.source = reinterpret_cast<const unsigned char*>(jpeg.data());
  t.source_size = jpeg.size();
  t.width = width;
  t.height = height;
  t.components = components;
  t.pixel_cap = pixel_cap;
  const bool scaled = transcode(t);
  std::unique_ptr<unsigned char, decltype(&std::free)> owned(t.output.data, &std::free);
  if (!scaled) return std::nullopt;
  return ScaledJpeg{std::string(reinterpret_cast<const char*>(t.output.data), t.output.size), t.output_width,
                    t.output_height};
}

// ---- the document ----

bool is_name(QPDFObjectHandle object, const char* name) { return object.isName() && object.getName() == name; }

// The one filter /DCTDecode, as a name or an array of one.
bool dct_only(QPDFObjectHandle filter) {
  if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
  return is_name(filter, "/DCTDecode");
}

// No decoding parameters, or empty ones: /ColorTransform would make the
// viewer read the colours other than libjpeg does.
bool no_decode_parms(QPDFObjectHandle parms) {
  if (parms.isArray() && parms.getArrayNItems() == 1) parms = parms.getArrayItem(0);
  return parms.isNull() || (parms.isDictionary() && parms.getKeys().empty());
}

// The components of the colour spaces a scaled photo keeps as they are; 0 for
// every other (indexed, separations, Lab), which stays unscaled.
int color_space_components(QPDFObjectHandle space) {
  if (is_name(space, "/DeviceGray")) return 1;
  if (is_name(space, "/DeviceRGB")) return 3;
  if (!space.isArray() || space.getArrayNItems() != 2) return 0;
  QPDFObjectHandle family = space.getArrayItem(0), parameters = space.getArrayItem(1);
  if (is_name(family, "/CalGray")) return 1;
  if (is_name(family, "/CalRGB")) return 3;
  if (is_name(family, "/ICCBased") && parameters.isStream()) {
    QPDFObjectHandle n = parameters.getDict().getKey("/N");
    if (n.isInteger() && (n.getIntValue() == 1 || n.getIntValue() == 3)) return static_cast<int>(n.getIntValue());
  }
  return 0;
}

struct Photo {
  QPDFObjectHandle stream;
  std::shared_ptr<Buffer> jpeg;
  std::uint32_t width, height;
  int components;
  std::optional<ScaledJpeg> scaled;
};

// A JPEG image XObject over the cap that can be scaled without changing how
// the page looks: nothing when it is something else.
std::optional<Photo> large_photo(QPDFObjectHandle object) {
  if (!object.isStream()) return std::nullopt;
  QPDFObjectHandle dict = object.getDict();
  if (!is_name(dict.getKey("/Subtype"), "/Image") || !dct_only(dict.getKey("/Filter")) ||
      !no_decode_parms(dict.getKey("/DecodeParms")))
    return std::nullopt;
  QPDFObjectHandle width = dict.getKey("/Width"), height = dict.getKey("/Height"),
                   bits = dict.getKey("/BitsPerComponent"), mask = dict.getKey("/SMask");
  if (!width.isInteger() || !height.isInteger() || !bits.isInteger() || bits.getIntValue() != 8) return std::nullopt;
  const long long w = width.getIntValue(), h = height.getIntValue();
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return std::nullopt;
  const std::uint64_t pixels = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
  if (pixels <= kPreviewPixelCap || pixels > kMaxScaledSourcePixels) return std::nullopt;
  // A soft mask with /Matte must have the size of its image, and is itself
  // drawn at the size of the one it belongs to.
  if (dict.hasKey("/Matte") || (mask.isStream() && mask.getDict().hasKey("/Matte"))) return std::nullopt;
  if (dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue()) return std::nullopt;
  const int components = color_space_components(dict.getKey("/ColorSpace"));
  if (components == 0) return std::nullopt;
  return Photo{object, object.getRawStreamData(), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
               components, std::nullopt};
}

void scale_photos(std::vector<Photo>& photos) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next++) < photos.size();) {
      Photo& photo = photos[i];
      try {
        photo.scaled = scale_down_jpeg(
            std::string_view(reinterpret_cast<const char*>(photo.jpeg->getBuffer()), photo.jpeg->getSize()),
            photo.width, photo.height, photo.components);
      } catch (const std::exception&) {
        photo.scaled.reset();  // out of memory: this photo stays as it was
      }
    }
  };
  const unsigned threads =
      std::min<unsigned>({kMaxThreads, std::max(1u, std::thread::hardware_concurrency()), unsigned(photos.size())});
  std::vector<std::jthread> helpers;
  for (unsigned i = 1; i < threads; ++i) helpers.emplace_back(work);
  work();
}

}  // namespace

std::optional<std::string> preview_copy(const std::string& bytes) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("preview", bytes.data(), bytes.size());
    // A damaged file is shown as it is, as the viewer mends it; an encrypted
    // one would need its encryption carried over.
    if (pdf.anyWarnings() || pdf.isEncrypted()) return std::nullopt;
    // Streams never live inside object streams, so only the objects stored
    // in the file itself are read: resolving every object of a long manual
    // takes seconds and hundreds of megabytes.
    std::vector<Photo> photos;
    for (const auto& [id, entry] : pdf.getXRefTable())
      if (entry.getType() == 1)
        if (auto photo = large_photo(pdf.getObject(id))) photos.push_back(std::move(*photo));
    if (photos.empty() || pdf.anyWarnings()) return std::nullopt;

    scale_photos(photos);
    bool changed = false;
    for (auto& photo : photos) {
      if (!photo.scaled) continue;
      photo.jpeg.reset();
      QPDFObjectHandle dict = photo.stream.getDict();
      photo.stream.replaceStreamData(photo.scaled->data, QPDFObjectHandle::newName("/DCTDecode"),
                                     QPDFObjectHandle::newNull());
      dict.replaceKey("/Width", QPDFObjectHandle::newInteger(photo.scaled->width));
      dict.replaceKey("/Height", QPDFObjectHandle::newInteger(photo.scaled->height));
      dict.removeKey("/DecodeParms");
      photo.scaled.reset();
      changed = true;
    }
    if (!changed) return std::nullopt;

    // Every other stream goes out as it came in: nothing decoded or
    // compressed again.
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.write();
    if (pdf.anyWarnings()) return std::nullopt;
    std::shared_ptr<Buffer> written = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(written->getBuffer()), written->getSize());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace zarvo
