// The three small file-handling commands: home folder, reveal a file, and a
// file's bytes as Base64. They run on the window's thread, so each is quick.
#include "lib/utility_commands.h"

#include <gio/gio.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "lib/format.h"
#include "lib/fs_util.h"

namespace zarvo {
namespace {

Reply get_home_dir(const Args&) {
  // HOME first, as the user may have set it; else the password database.
  if (const char* home = std::getenv("HOME"); home && *home) {
    if (g_utf8_validate(home, -1, nullptr)) return Reply::success(home);
    return Reply::failure("Cannot find home directory");
  }
  struct passwd entry {}, *found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
      *found->pw_dir && g_utf8_validate(found->pw_dir, -1, nullptr))
    return Reply::success(found->pw_dir);
  return Reply::failure("Cannot find home directory");
}

std::string absolute_path(const std::string& path) {
  std::error_code ignored;
  auto absolute = std::filesystem::absolute(path, ignored);
  return ignored ? path : absolute.lexically_normal().string();
}

std::string file_uri(const std::string& absolute) {
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

// Asks the desktop's file manager to show the item selected.
bool reveal_with_file_manager(const std::string& uri) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  const gchar* uris[] = {uri.c_str(), nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

// Reveals the file in the file manager; without one that speaks the
// FileManager1 interface, opens the containing folder with the default
// handler. Never through a shell.
Reply show_in_finder(const Args& args) {
  std::string path = args.path("path");
  std::string absolute = absolute_path(path);
  std::string uri = file_uri(absolute);
  if (!uri.empty() && reveal_with_file_manager(uri)) return Reply::success(nullptr);
  std::string folder_uri = file_uri(std::filesystem::path(absolute).parent_path().string());
  GError* error = nullptr;
  if (!folder_uri.empty() && g_app_info_launch_default_for_uri(folder_uri.c_str(), nullptr, &error))
    return Reply::success(nullptr);
  std::string why = error ? error->message : "No file manager available";
  if (error) g_error_free(error);
  return Reply::failure(format_message("Cannot open Finder: {}", {why}));
}

Reply read_file_base64(const Args& args) {
  std::string path = args.path("filePath");
  std::optional<std::uint64_t> max_mb = args.optional_u64("maxSizeMb");
  auto bytes = read_file_within_limit(path, max_mb);
  if (!bytes) return Reply::failure(bytes.error());
  return Reply::success(base64_text(*bytes));
}

constexpr CommandSpec kCommands[] = {
    {"get_home_dir", true, get_home_dir},
    {"show_in_finder", true, show_in_finder},
    {"read_file_base64", true, read_file_base64},
};

}  // namespace

std::span<const CommandSpec> utility_commands() { return kCommands; }

constexpr std::uint64_t kDefaultLimitBytes = 10 * 1024 * 1024;

Result<std::string> read_file_within_limit(const std::string& path, std::optional<std::uint64_t> max_mb) {
  using R = Result<std::string>;
  auto metadata = path_metadata(path);
  if (!metadata) return R::failure(format_message("Cannot read file: {}", {metadata.error()}));
  // Wraps like unsigned 64-bit arithmetic, as the front end's callers expect.
  std::uint64_t limit = max_mb ? *max_mb * 1024u * 1024u : kDefaultLimitBytes;
  if (static_cast<std::uint64_t>(metadata->st_size) > limit) return R::failure("TOO_LARGE");
  // The file may grow between the two looks: read no more than the limit
  // plus one byte, and refuse it if it did grow past it.
  auto bytes = read_file(path, limit);
  if (!bytes) return R::failure(format_message("Cannot read file: {}", {bytes.error()}));
  if (bytes->size() > limit) return R::failure("TOO_LARGE");
  return bytes;
}

}  // namespace zarvo
