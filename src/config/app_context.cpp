/*
 * Assembles the one AppContext from fixed values, the caller's asset table, the drawn icon and the
 * capability set. The product name and version are written once, in the identity, and reused for
 * the window title and the package record. The version passes through the strict parser here, so a
 * malformed one throws before a context is returned.
 */
#include "config/app_context.h"

#include <charconv>
#include <stdexcept>

namespace zarvo::config {

SemanticVersion parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  unsigned* parts[] = {&version.major, &version.minor, &version.patch};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (size_t i = 0; i < 3; ++i) {
    if (i > 0) {
      if (at == end || *at != '.') throw std::invalid_argument("invalid version text: " + std::string(text));
      ++at;
    }
    // No leading zeros, as semantic versions require.
    if (at != end && *at == '0' && at + 1 != end && at[1] >= '0' && at[1] <= '9')
      throw std::invalid_argument("invalid version text: " + std::string(text));
    // An unsigned target takes digits only: a sign, a space, an empty part or a number too large
    // for unsigned is an error.
    auto [next, error] = std::from_chars(at, end, *parts[i]);
    if (error != std::errc()) throw std::invalid_argument("invalid version text: " + std::string(text));
    at = next;
  }
  if (at != end) throw std::invalid_argument("invalid version text: " + std::string(text));
  return version;
}

AppContext build_app_context(AssetTable assets) {
  AppContext context;
  AppConfig& config = context.config;
  config.identity = {"Zarvo", "0.1.0", "com.zarvo.app"};
  config.build = {"http://localhost:1420/", "../dist"};
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};

  WindowSettings main;
  // The grants in app_capabilities match this label; under another label the window could call no
  // host operation.
  main.label = "main";
  main.page = "index.html";
  main.title = config.identity.product_name;
  main.width = 1280;
  main.height = 800;
  main.min_width = 900;
  main.min_height = 600;
  main.centered = true;
  // main_window() returns the front element, so this window must stay first.
  config.windows.push_back(main);

  context.assets = assets;
  context.default_window_icon = draw_default_window_icon();
  context.package = {config.identity.product_name, parse_semantic_version(config.identity.version), "zarvo",
                     "Zarvo developers", "Desktop PDF toolbox"};
  context.capabilities = app_capabilities();
  return context;
}

}  // namespace zarvo::config
