// Build tool: turns a folder of front-end files into a C++ source holding
// each file Brotli-compressed under its URL path, plus the SHA-256 hash
// source of every script, as one AssetTable returned by a function.
//
//   zarvo-embed-assets SOURCE_DIR OUTPUT_CPP FUNCTION_NAME

#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Asset {
  std::string path;  // URL path, "/" separated, with a leading "/"
  std::string content;
};

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<Asset> collect(const fs::path& root) {
  std::vector<Asset> assets;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string relative = fs::relative(entry.path(), root).generic_string();
    assets.push_back({"/" + relative, read_file(entry.path())});
  }
  std::sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) { return a.path < b.path; });
  return assets;
}

std::string compress(const std::string& content) {
  size_t size = BrotliEncoderMaxCompressedSize(content.size());
  if (size == 0) size = content.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                             reinterpret_cast<const uint8_t*>(content.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("Brotli compression failed");
  out.resize(size);
  return out;
}

// "'sha256-<standard Base64 of the digest>'", a content-security-policy
// hash source.
std::string script_hash(const std::string& content) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(content.data()), content.size());
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* base64 = g_base64_encode(digest, length);
  std::string source = "'sha256-" + std::string(base64) + "'";
  g_free(base64);
  return source;
}

// Paths come from file names; escape what a C++ string literal cannot hold.
std::string literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string generate(const std::vector<Asset>& assets, const std::string& function, const fs::path& root) {
  std::ostringstream out;
  out << "// Generated at build time from " << root.generic_string() << "; do not edit.\n"
      << "#include <array>\n#include <string_view>\n\n#include \"config/asset_table.h\"\n\n"
      << "namespace zarvo::config {\nnamespace {\n\n";
  std::vector<std::string> hashes;
  for (size_t i = 0; i < assets.size(); ++i) {
    std::string data = compress(assets[i].content);
    out << "// " << assets[i].path << ": " << assets[i].content.size() << " bytes, " << data.size()
        << " stored\nconstexpr unsigned char asset_" << i << "[] = {";
    for (size_t j = 0; j < data.size(); ++j) {
      if (j % 20 == 0) out << "\n   ";
      out << ' ' << static_cast<unsigned>(static_cast<unsigned char>(data[j])) << ',';
    }
    out << "\n};\n\n";
    if (assets[i].path.ends_with(".js")) hashes.push_back(script_hash(assets[i].content));
  }
  out << "constexpr std::array<EmbeddedAsset, " << assets.size() << "> assets = {{\n";
  for (size_t i = 0; i < assets.size(); ++i)
    out << "    {" << literal(assets[i].path) << ", asset_" << i << "},\n";
  out << "}};\n\n";
  out << "constexpr std::array<std::string_view, " << hashes.size() << "> script_hashes = {{\n";
  for (const std::string& hash : hashes) out << "    " << literal(hash) << ",\n";
  out << "}};\n\n}  // namespace\n\n"
      << "AssetTable " << function << "() { return AssetTable{assets, script_hashes}; }\n\n"
      << "}  // namespace zarvo::config\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: zarvo-embed-assets SOURCE_DIR OUTPUT_CPP FUNCTION_NAME\n";
    return 2;
  }
  try {
    const fs::path root = argv[1];
    const fs::path output = argv[2];
    std::vector<Asset> assets = collect(root);
    if (std::none_of(assets.begin(), assets.end(), [](const Asset& a) { return a.path == "/index.html"; }))
      throw std::runtime_error(root.string() + " has no index.html: every unknown path is answered with it");
    std::string text = generate(assets, argv[3], root);
    fs::create_directories(output.parent_path());
    std::ofstream(output, std::ios::binary) << text;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "zarvo-embed-assets: " << e.what() << '\n';
    return 1;
  }
}
