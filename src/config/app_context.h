#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_table.h"
#include "config/capabilities.h"

namespace zarvo::config {

struct AppIdentity {
  std::string product_name;
  std::string version;
  std::string identifier;  // also names the folder of the web view's stored data
};

// Where the front end comes from at build time. The shipped program always
// serves the embedded assets; the development server is for the front end's
// own tooling.
struct BuildSettings {
  std::string dev_server_url;
  std::string frontend_dist;  // relative to the native project folder
};

// Sizes in logical pixels (before the display's scale factor).
struct WindowSettings {
  std::string label;
  std::string page;  // relative to the app origin, served from the asset table
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool centered = false;
};

// No content-security policy is configured: pages are served unchanged and
// without a policy header, and the page may load its web font.
struct AppConfig {
  AppIdentity identity;
  BuildSettings build;
  std::vector<std::string> bundle_icons;  // packaging only
  std::vector<WindowSettings> windows;
};

struct SemanticVersion {
  unsigned major = 0, minor = 0, patch = 0;
};

struct AppPackage {
  std::string name;
  SemanticVersion version;
  std::string package_name;
  std::string authors;
  std::string description;
};

// 16 x 16 pixels, RGBA with 8 bits per channel, rows from the top.
struct WindowIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Everything the host needs to open the window and serve the front end;
// built once at start-up, read-only afterwards.
struct AppContext {
  AppConfig config;
  AssetTable assets;
  WindowIcon default_window_icon;
  AppPackage package;
  CapabilitySet capabilities;

  const WindowSettings& main_window() const { return config.windows.front(); }
};

// Builds the context from the compiled-in values and the given asset table.
// Throws when a fixed value does not parse: that is a program error, which
// start-up turns into a fatal stop.
AppContext build_app_context(AssetTable assets);

// "MAJOR.MINOR.PATCH" with no pre-release or build part; throws otherwise.
SemanticVersion parse_semantic_version(std::string_view text);

// The application's default window icon: two interlocking open rings, an
// amber one at the upper right and a cyan one at the lower left, each with a
// filled dot inside, on a transparent background.
WindowIcon draw_default_window_icon();

}  // namespace zarvo::config
