/*
 * Writes small pictures with known pixels for tests, and reads a colour back from a rendered PDF
 * page to compare with them. Ordinary PNGs have their samples packed into rows and go through
 * libpng; the one that declares a false size is put together chunk by chunk instead. JPEGs come
 * from a Python script and rendered pages from pdftoppm, both run as child processes. Failures to
 * write or render are thrown as std::runtime_error.
 */
#include "support/image_fixtures.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "lib/fs_util.h"
#include "lib/process.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

int channels_of(int color_type) {
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    default: return 4;
  }
}

// Packs samples into rows the way PNG stores them: sub-byte samples from the
// most significant bit, 16-bit samples big-endian.
std::vector<std::vector<png_byte>> pack_rows(const PngPicture& request) {
  // Counts samples, not pixels: an RGB row 4 pixels wide has 12. The check below must come first,
  // since the loop indexes `samples` without bounds checks.
  const size_t per_row = static_cast<size_t>(request.width) * channels_of(request.color_type);
  if (request.samples.size() != per_row * request.height) throw std::runtime_error("PngPicture: wrong number of samples");
  std::vector<std::vector<png_byte>> rows(request.height);
  for (size_t y = 0; y < request.height; ++y) {
    auto& row = rows[y];
    // Rounds up to whole bytes: 5 one-bit samples give (5 + 7) / 8 = 1 byte. The zero fill matters
    // because samples shorter than 16 bits are ORed in.
    row.assign((per_row * request.bit_depth + 7) / 8, 0);
    for (size_t i = 0; i < per_row; ++i) {
      unsigned v = request.samples[y * per_row + i];
      if (request.bit_depth == 16) {
        row[2 * i] = static_cast<png_byte>(v >> 8);
        row[2 * i + 1] = static_cast<png_byte>(v);
      } else {
        size_t bit = i * request.bit_depth;
        // With depth 2, sample 1 starts at bit 2 and shifts by 8 - 2 - 2 = 4, so the value 3
        // becomes 0x30. At depth 8 the shift is 0. A value too large for the depth would spill
        // into its neighbours' bits.
        row[bit / 8] |= static_cast<png_byte>(v << (8 - request.bit_depth - bit % 8));
      }
    }
  }
  return rows;
}

// Borrows buffers that write_png owns and must keep alive until png_write_all returns.
struct PngWriteJob {
  FILE* file;
  const PngPicture* request;
  png_bytepp rows;
  png_color* palette;
  png_color_16 trns;
};

// Holds nothing with a destructor, so libpng's error longjmp is safe.
bool png_write_all(PngWriteJob* job) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) return false;
  // The first pass returns 0 and goes on; a libpng error in any later call jumps back here with a
  // nonzero value, and both structs are freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  const PngPicture& s = *job->request;
  png_init_io(png, job->file);
  png_set_IHDR(png, info, s.width, s.height, s.bit_depth, s.color_type,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) png_set_PLTE(png, info, job->palette, static_cast<int>(s.palette.size()));
  if (!s.transparent_color.empty()) png_set_tRNS(png, info, nullptr, 0, &job->trns);
  // png_write_png takes the pixels from `info`, so the header, palette, transparency and rows must
  // all be set before it.
  png_set_rows(png, info, job->rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The length field counts the data alone, while the CRC covers type and data: an empty IEND has
// length 0 and a CRC over 4 bytes.
void append_chunk(std::string& out, const char* type, const std::string& data) {
  auto be32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
  };
  be32(static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  be32(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

void write_png(const std::string& path, const PngPicture& request) {
  auto packed = pack_rows(request);
  std::vector<png_bytep> rows;
  // These pointers lead into `packed`, which must not change or go away before the file is
  // written.
  for (auto& row : packed) rows.push_back(row.data());
  std::vector<png_color> palette;
  for (auto& c : request.palette) palette.push_back({c[0], c[1], c[2]});
  png_color_16 trns{};
  if (request.transparent_color.size() == 1) trns.gray = request.transparent_color[0];
  if (request.transparent_color.size() == 3) {
    trns.red = request.transparent_color[0];
    trns.green = request.transparent_color[1];
    trns.blue = request.transparent_color[2];
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot create " + path);
  PngWriteJob job{file, &request, rows.data(), palette.data(), trns};
  bool ok = png_write_all(&job);
  std::fclose(file);
  if (!ok) throw std::runtime_error("libpng could not write " + path);
}

std::string png_declaring_size(std::uint32_t width, std::uint32_t height) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>(v >> shift);
  // The explicit length keeps the zero bytes, at the first of which a plain C string would end.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, not interlaced
  append_chunk(out, "IHDR", header);
  // The data is a valid zlib stream in a chunk with a correct CRC, so what is wrong with the
  // picture is how few bytes it unpacks to: 64, whatever size the header declares.
  const std::string zeros(64, '\0');
  uLongf length = compressBound(zeros.size());
  std::string data(length, '\0');
  compress(reinterpret_cast<Bytef*>(data.data()), &length, reinterpret_cast<const Bytef*>(zeros.data()), zeros.size());
  // compressBound gave an upper limit, and compress has set `length` to the bytes really used; the
  // rest is cut off.
  data.resize(length);
  append_chunk(out, "IDAT", data);
  append_chunk(out, "IEND", "");
  return out;
}

void write_jpeg(const std::string& path, const JpegPicture& request) {
  // The script unpacks its arguments by position, so their order must match `run.args` below. The
  // photo replaces the colours altogether, and its fixed seed makes the same small grid each time
  // before it is enlarged.
  static const char* kScript = R"(
import sys, json, random
from PIL import Image
mode, w, h, left, right, progressive, path, photo = sys.argv[1:9]
w, h = int(w), int(h)
left, right = tuple(json.loads(left)), json.loads(right)
image = Image.new(mode, (w, h), left if len(left) > 1 else left[0])
if right:
    image.paste(tuple(right) if len(right) > 1 else right[0], (w // 2, 0, w, h))
if photo == "1":
    rng = random.Random(1)
    grid = Image.new("RGB", (12, 16))
    grid.putdata([(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(12 * 16)])
    image = grid.resize((w, h), Image.BICUBIC).convert(mode)
image.save(path, "JPEG", quality=95, progressive=progressive == "1")
)";
  // Writes a JSON list, such as [255,0,0], for the script to parse; a missing right colour is
  // passed as null, which skips the paste.
  auto list = [](const std::vector<int>& v) {
    std::string s = "[";
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
    return s + "]";
  };
  ProcessSpec run;
  run.program = "/usr/bin/python3";
  run.args = {"-c", kScript, request.mode, std::to_string(request.width), std::to_string(request.height), list(request.color),
              request.right_color ? list(*request.right_color) : "null", request.progressive ? "1" : "0", path,
              request.photo ? "1" : "0"};
  auto result = run_process(run);
  if (!result || result->exit_code != 0)
    throw std::runtime_error("PIL could not write a JPEG (needs python3-pil): " + (result ? result->err : result.error()));
}

Rgb rendered_color(const std::string& pdf_path, int page, double fx, double fy) {
  auto dir = TempDir::create("zarvo-render-");
  if (!dir) throw std::runtime_error(dir.error());
  ProcessSpec run;
  run.program = "pdftoppm";
  const std::string p = std::to_string(page);
  // -singlefile keeps the page number out of the output name, so the result is page.ppm for
  // whichever page is asked for.
  run.args = {"-r", "24", "-f", p, "-l", p, "-singlefile", pdf_path, dir->file("page")};
  auto result = run_process(run);
  if (!result) throw std::runtime_error("pdftoppm cannot be started (install poppler-utils): " + result.error());
  if (result->exit_code != 0) throw std::runtime_error("pdftoppm failed: " + result->err);
  std::string ppm = read_whole_file(dir->file("page.ppm"));
  std::istringstream in(ppm);
  std::string magic;
  int width = 0, height = 0, max = 0;
  in >> magic >> width >> height >> max;
  // Skips the single whitespace byte after the maximum value; the pixels start right behind it.
  in.get();
  if (magic != "P6" || max != 255 || width <= 0 || height <= 0) throw std::runtime_error("unexpected pdftoppm output");
  const size_t start = static_cast<size_t>(in.tellg());
  // A fraction of 1.0 would land one past the edge, so it is held to the last pixel: at width 204,
  // column 203. Negative fractions are not caught.
  const int x = std::min(width - 1, static_cast<int>(fx * width));
  const int y = std::min(height - 1, static_cast<int>(fy * height));
  const size_t at = start + 3 * (static_cast<size_t>(y) * width + x);
  // Going through unsigned char keeps 255 from turning into -1 where char is signed, and at()
  // throws if the pixel data is cut short.
  auto c = [&](size_t i) { return static_cast<int>(static_cast<unsigned char>(ppm.at(at + i))); };
  return {c(0), c(1), c(2)};
}

// The limit is inclusive: with tolerance 12 and 255 wanted, 243 passes and 242 does not.
bool color_near(const Rgb& got, const Rgb& want, int tolerance) {
  return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
         std::abs(got.b - want.b) <= tolerance;
}

}  // namespace zarvo::test
