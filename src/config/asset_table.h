#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zarvo::config {

// One front-end file compiled into the program, Brotli-compressed, under the
// URL path the page asks for ("/index.html", "/assets/index-abc.js").
struct EmbeddedAsset {
  std::string_view path;
  std::span<const unsigned char> data;
};

// The front end's build output, generated at build time (see
// cmake/embed_assets.cmake). Read-only and used in place: nothing is copied
// or decompressed ahead of a request.
struct AssetTable {
  std::span<const EmbeddedAsset> assets;
  // One "'sha256-<base64>'" source for each ".js" asset, in ascending path
  // order. Only a content-security policy would need them, and none is set.
  std::span<const std::string_view> script_hashes;

  // The decompressed bytes of the asset stored under exactly this path;
  // nothing when there is none or its data does not decompress.
  std::optional<std::string> lookup(std::string_view path) const;
};

// An answer to a request of the page.
struct ServedAsset {
  std::string path;  // the table path that answered
  std::string body;
  std::string_view content_type;
};

// Answers a request for a URL path on the app origin: drops one trailing
// "/", percent-decodes, normalises the path's components, then tries the
// path, the path + ".html", the path + "/index.html" and finally
// "/index.html", so any unknown path gets the index page. Nothing only when
// even the index page is missing or corrupt.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

// The lookup key for a request path (the first candidate serve_asset tries).
std::string asset_key_for_request(std::string_view request_path);

// The Content-Type header for a served file, from its extension. Module
// scripts are refused by the web view unless served as text/javascript.
std::string_view content_type_for(std::string_view path);

// Decompresses a Brotli stream; nothing on corrupt or truncated data.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> data);

// The compiled-in front end, the build output of ui/ (ui/dist). Defined in
// the generated source.
AssetTable app_assets();

}  // namespace zarvo::config
