// Answering the page's requests from an embedded asset table.

#include <brotli/encode.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/asset_table.h"

namespace zarvo::config {
AssetTable test_page_assets();  // generated from tests/host/pages
}

namespace {

using namespace zarvo::config;

// BrotliEncoderCompress reads size as the room in the buffer and overwrites it with the number of
// bytes written, so the resize cuts the vector down to exactly the stream. Without that cut,
// unused zero bytes would follow the data. The check is EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::vector<unsigned char> compress(const std::string& text) {
  size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::vector<unsigned char> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// Each row pairs a raw request path with the table path that has to answer it. "/guide/", for
// example, loses its slash, is found neither as "/guide" nor as "/guide.html", and ends at
// "/guide/index.html".
TEST(AssetRequest, FindsTheAssetThatAnswers) {
  struct Case {
    const char* request;
    const char* served;
  };
  // A request that matches nothing still gets an answer, the index page. The last row shows that
  // ".." is not resolved: the path does not turn into "/about.html".
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app.js/", "/assets/app.js"},        // one trailing slash is dropped
      {"/assets/st%79le.css", "/assets/style.css"},  // decoded before the lookup
      {"/%61ssets/%73tyle.css/", "/assets/style.css"},
      {"/about", "/about.html"},              // + ".html"
      {"/%61bout", "/about.html"},
      {"/guide", "/guide/index.html"},        // + "/index.html"
      {"/guide/", "/guide/index.html"},
      {"/assets//app.js", "/assets/app.js"},  // empty and "." components say nothing
      {"/./about.html", "/about.html"},
      {"/nothing-here", "/index.html"},       // unknown: the index page
      {"/assets/APP.js", "/index.html"},      // paths are case-sensitive
      {"/about%2", "/index.html"},            // a lone "%" stays as it is
      {"/%61bout%zz", "/index.html"},
      {"/assets%2fstyle.css", "/assets/style.css"},  // an escaped "/" separates components
      {"/about%00", "/index.html"},
      {"/%FF", "/index.html"},                // not UTF-8: matches nothing
      {"/assets/../about.html", "/index.html"},
  };
  const AssetTable table = test_page_assets();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    auto served = serve_asset(table, c.request);
    // Stops the test here, since the lines below dereference the optional.
    ASSERT_TRUE(served);
    EXPECT_EQ(served->path, c.served);
    // Path and body are checked separately, so an answer that names the right asset but carries
    // another one's content fails too.
    EXPECT_EQ(served->body, table.lookup(c.served).value());
  }
}

// "/guide" has no extension, so its HTML type has to follow from the asset that answers,
// "/guide/index.html", and not from the request.
TEST(AssetRequest, ContentTypeFollowsTheFileKind) {
  const AssetTable table = test_page_assets();
  EXPECT_EQ(serve_asset(table, "/guide")->content_type, "text/html; charset=utf-8");
  EXPECT_EQ(serve_asset(table, "/assets/app.js")->content_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(serve_asset(table, "/assets/style.css")->content_type, "text/css; charset=utf-8");
  struct Case {
    const char* path;
    const char* type;
  };
  // These paths go straight to content_type_for, so none of them has to be in the table. The last
  // row covers an extension without a type of its own, which gets the generic binary type.
  const Case cases[] = {
      {"/favicon.svg", "image/svg+xml"},
      {"/assets/inter-latin-400-normal-Ab1.woff2", "font/woff2"},
      {"/assets/inter-latin-400-normal-Ab1.woff", "font/woff"},
      {"/icons/32x32.png", "image/png"},
      {"/manifest.json", "application/json"},
      {"/assets/data.bin", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

// A body that does not decompress must act like an absent entry, so the search moves on to the
// next candidate instead of failing or serving broken content.
TEST(AssetRequest, CorruptEntryCountsAsMissing) {
  const std::vector<unsigned char> page = compress("<p>page</p>");
  const std::vector<unsigned char> index = compress("<p>index</p>");
  const std::vector<unsigned char> garbage = {0xde, 0xad, 0xbe, 0xef, 0x01, 0x02};
  // The first half of a valid stream: it starts correctly but never reaches its end, so the
  // decoder must not pass off partial output as the page.
  const std::vector<unsigned char> truncated(index.begin(), index.begin() + index.size() / 2);
  const EmbeddedAsset assets[] = {
      {"/index.html", index}, {"/page", garbage}, {"/page.html", page}, {"/cut", truncated}};
  const AssetTable table{assets, {}};

  EXPECT_FALSE(table.lookup("/page"));
  EXPECT_EQ(serve_asset(table, "/page")->body, "<p>page</p>");  // the next candidate answers
  EXPECT_EQ(serve_asset(table, "/cut")->body, "<p>index</p>");

  // With the index page itself corrupt there is nothing left to fall back on, and the result is
  // empty.
  const EmbeddedAsset without_index[] = {{"/index.html", garbage}, {"/page.html", page}};
  EXPECT_FALSE(serve_asset(AssetTable{without_index, {}}, "/elsewhere"));
}

TEST(AssetRequest, LargeAssetDecompressesWhole) {
  std::string text;
  // The multiplication scatters the numbers so that the lines differ: i = 13 gives 102947 % 100003
  // = 2944. The multi-byte characters would show damage if output chunks were joined wrongly in
  // the middle of one.
  for (int i = 0; text.size() < 300000; ++i) text += "line " + std::to_string(i * 7919 % 100003) + " Tệp ✓\n";
  const std::vector<unsigned char> data = compress(text);
  EXPECT_EQ(brotli_decompress(data), text);
}

TEST(EmbeddedAssets, ProgramTableHoldsTheBuiltFrontEnd) {
  const AssetTable table = app_assets();
  auto index = table.lookup("/index.html");
  ASSERT_TRUE(index);
  EXPECT_NE(index->find("<div id=\"root\"></div>"), std::string::npos) << *index;
  // The page's module script is the build's, and it is in the table.
  const std::string marker = "<script type=\"module\" crossorigin src=\"";
  const size_t at = index->find(marker);
  ASSERT_NE(at, std::string::npos) << *index;
  const size_t start = at + marker.size();
  // Takes the text between the marker and the next quote. If that quote were missing, the rest of
  // the page would be taken and the ".js" check below would fail.
  const std::string script = index->substr(start, index->find('"', start) - start);
  EXPECT_TRUE(script.starts_with("/assets/") && script.ends_with(".js")) << script;
  EXPECT_TRUE(table.lookup(script)) << script;
}

TEST(EmbeddedAssets, BundledWebFontIsServedAsAFont) {
  const AssetTable table = app_assets();
  // Searches by extension, so the test does not depend on the font's exact file name.
  const auto font = std::find_if(table.assets.begin(), table.assets.end(),
                                 [](const EmbeddedAsset& asset) { return asset.path.ends_with(".woff2"); });
  ASSERT_NE(font, table.assets.end()) << "no web font in the table";
  auto served = serve_asset(table, font->path);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->path, font->path);
  EXPECT_EQ(served->content_type, "font/woff2");
  EXPECT_TRUE(served->body.starts_with("wOF2")) << "not a WOFF2 font";
}

TEST(EmbeddedAssets, ScriptHashesMatchTheServedScripts) {
  const AssetTable table = test_page_assets();
  std::vector<std::string_view> scripts;
  for (const EmbeddedAsset& asset : table.assets)
    if (asset.path.ends_with(".js")) scripts.push_back(asset.path);
  // script_hashes carries no paths; entry i belongs to the i-th script in sorted path order, so
  // the paths must be sorted before the two are compared.
  std::sort(scripts.begin(), scripts.end());
  ASSERT_EQ(table.script_hashes.size(), scripts.size());
  // An empty table would otherwise pass without a single hash being compared.
  ASSERT_FALSE(scripts.empty());
  for (size_t i = 0; i < scripts.size(); ++i) {
    // The hash covers the decompressed text, because a browser hashes the script it receives, not
    // the stored Brotli stream.
    const std::string body = table.lookup(scripts[i]).value();
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(body.data()), body.size());
    guint8 digest[32];
    // Holds the buffer's size on entry and the digest's length, 32 bytes for SHA-256, after the
    // call.
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    gchar* base64 = g_base64_encode(digest, length);
    // The single quotes are part of the expected entry, as a Content-Security-Policy source
    // requires them around a hash.
    EXPECT_EQ(table.script_hashes[i], "'sha256-" + std::string(base64) + "'") << scripts[i];
    g_free(base64);
  }
}

}  // namespace
