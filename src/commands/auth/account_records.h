#pragma once

// The account records and their JSON forms: the signed-in user, the reply of
// the account commands, and the account service's three reply bodies.

#include <optional>
#include <string>
#include <string_view>

#include "lib/json.h"
#include "lib/result.h"

namespace zarvo::auth {

using OptionalText = std::optional<std::string>;

// The account as the service describes it. Carried, stored and passed on;
// nothing here looks at its contents.
struct User {
  std::string id;
  std::string email;
  bool email_verified = false;
  OptionalText auth_provider;
  OptionalText display_name;
  OptionalText avatar;
  OptionalText created_at;

  bool operator==(const User&) const = default;
};

// The reply of every account command to the front end.
struct AuthResult {
  bool success = false;
  std::optional<User> user;
  OptionalText message;
  OptionalText error;
};

// Reply body of registration and sign-in.
struct AuthResponse {
  bool success = false;
  std::optional<User> user;
  OptionalText access_token;
  OptionalText refresh_token;
  OptionalText message;
  OptionalText error;
};

// Reply body of the profile request (error before message).
struct ProfileResponse {
  bool success = false;
  std::optional<User> user;
  OptionalText error;
  OptionalText message;
};

// Reply body of the token refresh (error before message).
struct RefreshResponse {
  bool success = false;
  OptionalText access_token;
  OptionalText refresh_token;
  OptionalText error;
  OptionalText message;
};

// Each reader takes one whole JSON text (white space around it allowed) and
// gives the record or the JSON reader's description of what it refused.
// Records come as objects with their keys in any order or as arrays of their
// fields in declared order; a repeated field, a missing required field, a
// value of the wrong kind or an array of the wrong length refuses the text.
Result<User> deserialize_user(std::string_view text);
Result<AuthResponse> deserialize_auth_response(std::string_view text);
Result<ProfileResponse> deserialize_profile_response(std::string_view text);
Result<RefreshResponse> deserialize_refresh_response(std::string_view text);

// Writers: every field in declared order, absent ones as null.
Json user_json(const User& user);
Json auth_result_json(const AuthResult& result);
// The same as compact JSON text.
std::string serialize_user(const User& user);
std::string serialize_auth_result(const AuthResult& result);

}  // namespace zarvo::auth
