#include "config/asset_table.h"

#include <brotli/decode.h>
#include <glib.h>

#include <array>
#include <memory>
#include <vector>

#include "lib/utf8_text.h"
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

// Every "%" followed by two hex digits becomes that byte. A text with a
// broken escape (a "%" without two digits) stays as it is: decoded or not,
// its "%" names no asset, as no asset name holds one.
std::string percent_decode(std::string_view text) {
  GBytes* bytes = g_uri_unescape_bytes(text.data(), static_cast<gssize>(text.size()), nullptr, nullptr);
  if (!bytes) return std::string(text);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string out(data ? data : "", size);
  g_bytes_unref(bytes);
  return out;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string asset_key_for_request(std::string_view request_path) {
  std::string_view path = request_path;
  if (ends_with(path, "/")) path.remove_suffix(1);
  // Broken UTF-8 becomes U+FFFD, so it simply matches no asset.
  std::string decoded = string_from_utf8_lossy(percent_decode(path));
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
