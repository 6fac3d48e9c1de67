// Image intake: JPEG files are embedded as they are (the viewer decodes
// them; libjpeg reads their header and libexif their orientation), PNG
// files are decoded with libpng to 8-bit samples and recompressed.
#include "commands/images_to_pdf/image_intake.h"

#include <fcntl.h>
#include <glib.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <libexif/exif-data.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "commands/shared/jpeg_errors.h"
#include "lib/format.h"
#include "lib/fs_util.h"

namespace zarvo {
namespace {

using R = Result<PreparedImage>;

// Full Unicode lower-casing of a UTF-8 text; invalid UTF-8 gives nothing.
std::optional<std::string> lower_case_utf8(const std::string& text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::nullopt;
  gchar* lowered = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  std::string out(lowered);
  g_free(lowered);
  return out;
}

// The extension of the path's last component, lower-cased; empty when there
// is none (".png" alone has none) or it is not valid UTF-8.
std::string lower_extension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);  // the dot
  return lower_case_utf8(ext).value_or("");
}

// ---- JPEG ----

const char* color_space_of_jpeg(std::uint8_t components) {
  switch (components) {
    case 1: return "DeviceGray";
    case 3: return "DeviceRGB";
    case 4: return "DeviceCMYK";
    default: return nullptr;
  }
}

// ---- PNG ----
//
// libpng reports errors by longjmp. Every function below that calls into
// libpng sets its own jump point and holds nothing that needs a destructor,
// so the jump never skips C++ clean-up.

struct PngSource {
  const unsigned char* data;
  size_t size;
  size_t position;
  std::jmp_buf jump;
  char message[256];
};

void png_on_error(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->message, sizeof source->message, "%s", message ? message : "unknown error");
  std::longjmp(source->jump, 1);
}

void png_on_warning(png_structp, png_const_charp) {}

void png_on_read(png_structp png, png_bytep out, size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (source->size - source->position < length) png_error(png, "unexpected end of file");
  std::memcpy(out, source->data + source->position, length);
  source->position += length;
}

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

bool png_read_header(PngReader& reader, PngSource& source) {
  if (setjmp(source.jump)) return false;
  png_read_info(reader.png, reader.info);
  return true;
}

// Asks libpng for 8-bit samples whatever the file holds: 16-bit samples are
// scaled down, 1, 2 and 4-bit grey expanded, a transparent colour (tRNS)
// turned into an alpha channel, and interlaced images assembled.
bool png_request_8bit_output(PngReader& reader, PngSource& source) {
  if (setjmp(source.jump)) return false;
  png_set_scale_16(reader.png);
  png_set_expand_gray_1_2_4_to_8(reader.png);
  if (png_get_valid(reader.png, reader.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(reader.png);
  png_set_interlace_handling(reader.png);
  png_read_update_info(reader.png, reader.info);
  return true;
}

bool png_read_rows(PngReader& reader, PngSource& source, png_bytepp rows) {
  if (setjmp(source.jump)) return false;
  png_read_image(reader.png, rows);
  return true;
}

// Moves the alpha samples out of interleaved pixels: the colour samples are
// packed to the front of `pixels` (which shrinks) and the alpha returned.
// Returns nothing when every pixel is opaque.
std::optional<std::string> split_alpha(std::string& pixels, size_t channels) {
  const size_t colors = channels - 1;
  const size_t count = pixels.size() / channels;
  std::string alpha(count, '\0');
  bool opaque = true;
  for (size_t i = 0; i < count; ++i) {
    // Writing never overtakes reading: i * colors <= i * channels.
    for (size_t c = 0; c < colors; ++c) pixels[i * colors + c] = pixels[i * channels + c];
    alpha[i] = pixels[i * channels + colors];
    opaque = opaque && static_cast<unsigned char>(alpha[i]) == 0xFF;
  }
  pixels.resize(count * colors);
  if (opaque) return std::nullopt;
  return alpha;
}

}  // namespace

Result<std::string> zlib_compress(std::string_view bytes) {
  using RS = Result<std::string>;
  struct Deflater {
    z_stream z{};
    ~Deflater() { deflateEnd(&z); }
  } d;
  if (int rc = deflateInit(&d.z, 6); rc != Z_OK) return RS::failure(zError(rc));
  std::string out;
  unsigned char chunk[1 << 16];
  size_t fed = 0;
  int rc = Z_OK;
  do {
    // zlib counts in 32-bit units: feed large inputs piece by piece.
    if (d.z.avail_in == 0) {
      size_t piece = std::min<size_t>(bytes.size() - fed, size_t{1} << 30);
      d.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + fed));
      d.z.avail_in = static_cast<uInt>(piece);
      fed += piece;
    }
    d.z.next_out = chunk;
    d.z.avail_out = sizeof chunk;
    rc = deflate(&d.z, fed == bytes.size() ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_ERROR) return RS::failure(d.z.msg ? d.z.msg : zError(rc));
    out.append(reinterpret_cast<char*>(chunk), sizeof chunk - d.z.avail_out);
  } while (rc != Z_STREAM_END);
  return out;
}

std::uint8_t exif_orientation(std::string_view segment) {
  ExifData* exif = exif_data_new();
  if (!exif) throw std::bad_alloc();
  // Read as found: nothing added or corrected to the standard's liking.
  exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(exif, reinterpret_cast<const unsigned char*>(segment.data()),
                      static_cast<unsigned int>(std::min<size_t>(segment.size(), UINT_MAX)));
  std::uint8_t orientation = 1;
  const ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (entry && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->size >= 2) {
    const ExifShort value = exif_get_short(entry->data, exif_data_get_byte_order(exif));
    if (value >= 1 && value <= 8) orientation = static_cast<std::uint8_t>(value);
  }
  exif_data_unref(exif);
  return orientation;
}

Result<JpegFrame> jpeg_frame(std::string_view bytes) {
  using RJ = Result<JpegFrame>;
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8)
    return RJ::failure("Không phải file JPEG hợp lệ.");
  const char* const no_frame = "Không tìm thấy kích thước trong file JPEG.";

  jpeg_decompress_struct info{};
  JpegErrors errors{};
  info.err = install_jpeg_errors(errors);
  if (setjmp(errors.jump)) {
    // libjpeg here decodes 8-bit samples only; it refuses other precisions
    // once it has read the frame header, which still tells what the file is.
    std::optional<JpegFrame> unsupported;
    if (errors.manager.msg_code == JERR_BAD_PRECISION)
      unsupported = JpegFrame{info.image_width, info.image_height,
                              static_cast<std::uint8_t>(errors.manager.msg_parm.i[0]),
                              static_cast<std::uint8_t>(info.num_components), false, 1};
    jpeg_destroy_decompress(&info);
    if (unsupported) return *unsupported;
    return RJ::failure(no_frame);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  // Baseline, extended and progressive frames with Huffman coding are what
  // PDF viewers' DCT decoders take; arithmetic coding is refused like a
  // frame that is missing.
  if (info.arith_code) {
    jpeg_destroy_decompress(&info);
    return RJ::failure(no_frame);
  }
  JpegFrame frame;
  frame.width = info.image_width;
  frame.height = info.image_height;
  frame.precision = static_cast<std::uint8_t>(info.data_precision);
  frame.components = static_cast<std::uint8_t>(info.num_components);
  frame.adobe_marker = info.saw_Adobe_marker;
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
    const std::string_view segment(reinterpret_cast<const char*>(marker->data), marker->data_length);
    if (segment.substr(0, 6) == std::string_view("Exif\0\0", 6)) {
      frame.orientation = exif_orientation(segment);
      break;
    }
  }
  jpeg_destroy_decompress(&info);
  return frame;
}

Status jpeg_decodes_whole(std::string_view bytes) {
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  info.err = install_jpeg_errors(errors);
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return Status::failure(errors.message);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&info, TRUE);
  info.scale_num = 1;
  info.scale_denom = 8;
  info.dct_method = JDCT_IFAST;
  info.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&info);
  const size_t row_bytes = static_cast<size_t>(info.output_width) * info.output_components;
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             static_cast<JDIMENSION>(row_bytes), 1);
  while (info.output_scanline < info.output_height && !errors.cut_short) jpeg_read_scanlines(&info, row, 1);
  if (!errors.cut_short) jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (errors.cut_short) return Status::failure(errors.message);
  return success();
}

Result<PreparedImage> embed_jpeg_image(std::string bytes) {
  auto frame = jpeg_frame(bytes);
  if (!frame) return R::failure(format_message("Không thể đọc kích thước JPEG: {}", {frame.error()}));
  // The colour space follows the component count; declaring a grey or CMYK
  // JPEG as RGB makes viewers show it black or in wrong colours.
  const char* color_space = color_space_of_jpeg(frame->components);
  if (!color_space)
    return R::failure(format_message("Ảnh JPEG có {} kênh màu, không được hỗ trợ.",
                                     {std::to_string(frame->components)}));
  // PDF viewers decode DCT images of 8 bits per sample only.
  if (frame->precision != 8)
    return R::failure(format_message("Ảnh JPEG {}-bit không được hỗ trợ (chỉ hỗ trợ JPEG 8-bit).",
                                     {std::to_string(frame->precision)}));
  PreparedImage image;
  image.width = frame->width;
  image.height = frame->height;
  image.color_space = color_space;
  image.filter = "DCTDecode";
  image.inverted_cmyk = frame->components == 4 && frame->adobe_marker;
  image.orientation = frame->orientation;
  image.data = std::move(bytes);
  return image;
}

Result<PreparedImage> embed_png_image(std::string_view bytes) {
  PngSource source{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0, {}, {}};
  PngReader reader;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, png_on_error, png_on_warning);
  if (reader.png) reader.info = png_create_info_struct(reader.png);
  if (!reader.png || !reader.info) throw std::bad_alloc();
  png_set_read_fn(reader.png, &source, png_on_read);

  if (!png_read_header(reader, source)) return R::failure(format_message("Không thể đọc PNG: {}", {source.message}));
  const png_uint_32 width = png_get_image_width(reader.png, reader.info);
  const png_uint_32 height = png_get_image_height(reader.png, reader.info);
  const int color_type = png_get_color_type(reader.png, reader.info);
  if (color_type == PNG_COLOR_TYPE_PALETTE) return R::failure("Định dạng màu PNG không được hỗ trợ: Indexed");

  if (!png_request_8bit_output(reader, source))
    return R::failure(format_message("Không thể đọc PNG: {}", {source.message}));
  const size_t channels = png_get_channels(reader.png, reader.info);
  const size_t row_bytes = png_get_rowbytes(reader.png, reader.info);
  if (static_cast<std::uint64_t>(row_bytes) * height > kMaxDecodedImageBytes)
    return R::failure(format_message("Không thể đọc PNG: ảnh quá lớn ({}×{} điểm ảnh)",
                                     {std::to_string(width), std::to_string(height)}));

  std::string pixels(row_bytes * height, '\0');
  std::vector<png_bytep> rows(height);
  for (size_t y = 0; y < height; ++y) rows[y] = reinterpret_cast<png_bytep>(pixels.data() + y * row_bytes);
  if (!png_read_rows(reader, source, rows.data()))
    return R::failure(format_message("Không thể decode PNG: {}", {source.message}));

  PreparedImage image;
  image.width = width;
  image.height = height;
  image.filter = "FlateDecode";
  image.color_space = channels >= 3 ? "DeviceRGB" : "DeviceGray";
  // Transparent areas often hide arbitrary colours; the alpha goes into a
  // soft mask so they stay transparent instead of showing them.
  if (channels == 2 || channels == 4) {
    if (auto alpha = split_alpha(pixels, channels)) {
      auto mask = zlib_compress(*alpha);
      if (!mask) return R::failure(format_message("Lỗi nén dữ liệu: {}", {mask.error()}));
      image.soft_mask = std::move(mask.value());
    }
  }
  auto data = zlib_compress(pixels);
  if (!data) return R::failure(format_message("Lỗi nén dữ liệu: {}", {data.error()}));
  image.data = std::move(data.value());
  return image;
}

Result<PreparedImage> prepare_image(const std::string& path) {
  // Opened separately first so an unopenable file and a read failure are
  // told apart; the file is then read whole.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return R::failure(format_message("Không thể mở file {}: {}", {path, os_error_text(errno)}));
  ::close(fd);
  auto bytes = read_file(path);
  if (!bytes) return R::failure(format_message("Không thể đọc file {}: {}", {path, bytes.error()}));

  // The kind follows the name alone; the bytes must then match it.
  const std::string ext = lower_extension(path);
  const bool jpeg = ext == "jpg" || ext == "jpeg";
  if (!jpeg && ext != "png") return R::failure(format_message("Định dạng ảnh không được hỗ trợ: {}", {ext}));
  try {
    auto image = jpeg ? embed_jpeg_image(std::move(bytes.value())) : embed_png_image(bytes.value());
    // A picture without area cannot be scaled onto a page (the scale
    // would be infinite or undefined).
    if (image && (image->width == 0 || image->height == 0))
      return R::failure(format_message("Ảnh có kích thước không hợp lệ ({}×{}): {}",
                                       {std::to_string(image->width), std::to_string(image->height), path}));
    // The viewer decodes a JPEG only when the page is shown: one that is cut
    // short or damaged would give a blank or half-grey page.
    if (image && jpeg)
      if (auto whole = jpeg_decodes_whole(image->data); !whole)
        return R::failure(format_message("Ảnh JPEG bị hỏng hoặc không đầy đủ, không thể đọc hết: {} ({})",
                                         {path, whole.error()}));
    return image;
  } catch (const std::bad_alloc&) {
    return R::failure(format_message("Không đủ bộ nhớ để xử lý ảnh: {}", {path}));
  }
}

}  // namespace zarvo
