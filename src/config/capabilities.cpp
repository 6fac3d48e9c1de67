/*
 * Answers whether a window may call a host operation and whether a URL may be acted on. Both
 * checks walk lists of patterns through wildcard_match and refuse whatever no entry allows, so an
 * empty set permits nothing.
 */
#include "config/capabilities.h"

namespace zarvo::config {

bool is_host_operation(std::string_view command) {
  return command.starts_with(host_operation::prefix);
}

bool wildcard_match(std::string_view pattern, std::string_view text) {
  // Greedy matching with one backtrack point: on a mismatch, let the last
  // "*" swallow one more character and retry from there.
  size_t p = 0, t = 0;
  size_t star = std::string_view::npos, star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      // "a*bc" on "abbc": the star first takes nothing, "c" then fails against the second "b", so
      // the star takes one "b" and "bc" matches the rest.
      star_text = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool UrlScope::allows(std::string_view url) const {
  for (const std::string& pattern : deny)
    if (wildcard_match(pattern, url)) return false;
  // Denied patterns were tried first, so a denial wins over any allowed pattern.
  for (const std::string& pattern : allow)
    if (wildcard_match(pattern, url)) return true;
  return false;
}

bool CapabilitySet::allows(std::string_view operation, std::string_view window_label) const {
  // The operation must be equal; only the window label is matched as a pattern.
  for (const Grant& grant : granted)
    if (grant.operation == operation && wildcard_match(grant.window_pattern, window_label)) return true;
  return false;
}

CapabilitySet app_capabilities() {
  const std::string window = "main";
  CapabilitySet set;
  for (std::string_view operation :
       {host_operation::dialog_confirm, host_operation::dialog_message, host_operation::dialog_open,
        host_operation::dialog_save, host_operation::opener_open_url})
    set.granted.push_back(Grant{std::string(operation), window});
  set.opener_scope.allow = {"mailto:*", "tel:*", "http://*", "https://*"};
  return set;
}

}  // namespace zarvo::config
