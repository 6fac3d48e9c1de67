#pragma once

// The session's entries in the user's credential store (the desktop's Secret
// Service): the access token, the refresh token and the signed-in user.

#include <optional>
#include <string>
#include <string_view>

#include "commands/auth/account_records.h"
#include "lib/result.h"

namespace zarvo::auth {

inline constexpr std::string_view kAccessTokenKey = "access_token";
inline constexpr std::string_view kRefreshTokenKey = "refresh_token";
inline constexpr std::string_view kUserDataKey = "user_data";

// Entries addressed by a service name and a key, each holding one text. No
// cache: every call goes to the store, so what one command writes is what
// the next one reads, in this run or a later one.
class CredentialStore {
 public:
  explicit CredentialStore(std::string service) : service_(std::move(service)) {}

  // The entry's text; an absent or unreadable entry (store unreachable, not
  // UTF-8) is none alike.
  std::optional<std::string> get_credential(std::string_view key) const;
  // Creates or replaces the entry. Errors: "Keyring error: {}" when the store
  // cannot be reached, "Cannot save token: {}" when the write fails.
  Status set_credential(std::string_view key, std::string_view value) const;
  // Removes the entry; an absent entry or any failure is ignored.
  void delete_credential(std::string_view key) const;

  // The stored user; an absent entry or one that does not read as a User is
  // none (and left in place).
  std::optional<User> load_saved_user() const;
  Status save_user(const User& user) const;

  // Removes all three entries of the session.
  void clear_session() const;

 private:
  std::string service_;
};

}  // namespace zarvo::auth
