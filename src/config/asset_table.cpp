#include "config/asset_table.h"

#include <brotli/decode.h>
#include <glib.h>

#include <array>
#include <memory>
#include <vector>

namespace zarvo::config {

std::optional<std::string> brotli_decompress(std::span<const unsigned char> data) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::string out;
  out.reserve(data.size());  // assets grow about fourfold; this is only a start
  std::array<std::uint8_t, 4096> chunk;
  const std::uint8_t* next_in = data.data();
  size_t available_in = data.size();
  while (true) {
    std::uint8_t* next_out = chunk.data();
    size_t available_out = chunk.size();
    BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated stream
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

std::optional<std::string> AssetTable::lookup(std::string_view path) const {
  // A plain scan: the table holds a few dozen entries.
  for (const EmbeddedAsset& asset : assets)
    if (asset.path == path) return brotli_decompress(asset.data);
  return std::nullopt;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Every "%" followed by two hex digits becomes that byte; anything else,
// a lone "%" included, stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Decoded bytes are read as UTF-8; broken sequences become U+FFFD, so they
// simply match no asset.
std::string valid_utf8(const std::string& bytes) {
  gchar* fixed = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(fixed);
  g_free(fixed);
  return out;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string asset_key_for_request(std::string_view request_path) {
  std::string_view path = request_path;
  if (ends_with(path, "/")) path.remove_suffix(1);
  std::string decoded = valid_utf8(percent_decode(path));
  // The leading character is the "/" of the URL path.
  std::string relative = decoded.empty() ? std::string("index.html") : decoded.substr(1);

  // Empty and "." components say nothing: "a//b" and "./a/b" mean "a/b".
  std::string key;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    std::string_view component(relative.data() + start, end - start);
    if (!component.empty() && component != ".") {
      key += '/';
      key += component;
    }
    start = end + 1;
  }
  return key.empty() ? std::string("/") : key;
}

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path) {
  const std::string key = asset_key_for_request(request_path);
  const std::string candidates[] = {key, key + ".html", key + "/index.html", "/index.html"};
  for (const std::string& candidate : candidates) {
    // A corrupt entry counts as missing, so the next candidate applies.
    if (auto body = table.lookup(candidate))
      return ServedAsset{candidate, std::move(*body), content_type_for(candidate)};
  }
  return std::nullopt;
}

std::string_view content_type_for(std::string_view path) {
  struct Kind {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr Kind kinds[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".png", "image/png"},
      {".json", "application/json"},
  };
  for (const Kind& kind : kinds)
    if (ends_with(path, kind.extension)) return kind.type;
  return "application/octet-stream";
}

}  // namespace zarvo::config
