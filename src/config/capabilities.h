#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::config {

// Names under which the page calls the host's own services through the
// invoke bridge. The "plugin:" prefix and the "|" can never occur in the
// program's snake_case command names, so the two sets cannot clash. Every
// name beginning with "plugin:" is a host operation and is checked against
// the capability set; the program's own commands are not.
namespace host_operation {
inline constexpr std::string_view prefix = "plugin:";
inline constexpr std::string_view dialog_open = "plugin:dialog|open";
inline constexpr std::string_view dialog_save = "plugin:dialog|save";
inline constexpr std::string_view dialog_message = "plugin:dialog|message";
inline constexpr std::string_view dialog_confirm = "plugin:dialog|confirm";
inline constexpr std::string_view opener_open_url = "plugin:opener|open_url";
}  // namespace host_operation

bool is_host_operation(std::string_view command);

// "*" stands for any run of characters ("/" included); everything else must
// match exactly, case-sensitively.
bool wildcard_match(std::string_view pattern, std::string_view text);

// Which URLs a service may act on: a URL passes when the whole text matches
// an allowed pattern and no denied one.
struct UrlScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;

  bool allows(std::string_view url) const;
};

// One host operation granted to the windows whose label matches the
// pattern. Grants hold only for the app's own pages; the bridge refuses
// calls from any other page before the capability set is consulted.
struct Grant {
  std::string operation;
  std::string window_pattern;
};

// What the page may ask of the host. Compiled in, read-only.
struct CapabilitySet {
  std::vector<Grant> granted;
  UrlScope opener_scope;

  bool allows(std::string_view operation, std::string_view window_label) const;
};

// The set of the window "main": the dialogs (open, save, message, confirm)
// and opening URLs with the schemes mailto, tel, http and https.
CapabilitySet app_capabilities();

}  // namespace zarvo::config
