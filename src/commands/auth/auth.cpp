// The account commands: register, sign in and out, refresh the session,
// fetch the profile and restore the saved user. Tokens stay between the
// account service and the credential store; the front end sees only the
// AuthResult of each call.
#include <mutex>

#include "commands/auth/account_client.h"
#include "commands/auth/account_records.h"
#include "commands/auth/credential_store.h"
#include "commands/units.h"
#include "lib/format.h"

namespace zarvo {
namespace {

using namespace auth;

constexpr std::string_view kRegisterPath = "/api/auth/register";
constexpr std::string_view kLoginPath = "/api/auth/login";
constexpr std::string_view kLogoutPath = "/api/auth/logout";
constexpr std::string_view kRefreshPath = "/api/auth/refresh";
constexpr std::string_view kProfilePath = "/api/auth/profile";

constexpr std::string_view kSessionExpired = "Session expired. Please login again.";

// The account commands run one at a time. Each reads the stored session,
// talks to the service and writes back; interleaved, a refresh that started
// before a sign-out would write the deleted tokens back after it. Every
// request has a time limit, so a waiting command waits a bounded time.
std::mutex& session_lock() {
  static std::mutex lock;
  return lock;
}

Reply answer(const AuthResult& result) { return Reply::success(auth_result_json(result)); }

// A reply of the service read as its record, with its HTTP status.
template <class Record>
struct ServiceReply {
  long status;
  Record record;
};

// The HTTP status never decides anything here by itself: a refusal is a
// record with success false, whatever status carried it.
template <class Record>
Result<ServiceReply<Record>> read_reply(const Exchange& exchange, Result<Record> (*reader)(std::string_view)) {
  using R = Result<ServiceReply<Record>>;
  if (exchange.network_error) return R::failure(format_message("Network error: {}", {*exchange.network_error}));
  if (exchange.body_error) return R::failure(format_message("Parse error: {}", {*exchange.body_error}));
  auto record = reader(exchange.body);
  if (!record) return R::failure(format_message("Parse error: {}", {record.error()}));
  return ServiceReply<Record>{exchange.status, std::move(record.value())};
}

Json credentials_body(const std::string& email, const std::string& password) {
  // Keys in ascending order, as the service expects them.
  Json body = Json::object();
  body["email"] = email;
  body["password"] = password;
  return body;
}

Json refresh_token_body(const std::string& refresh_token) {
  Json body = Json::object();
  body["refreshToken"] = refresh_token;
  return body;
}

// Registration and sign-in: send the address and password, keep what a
// successful reply carries, and pass the service's answer on.
Reply open_session(const Args& args, std::string_view path) {
  const std::string email = args.text("email");
  const std::string password = args.text("password");
  const Settings& settings = args.settings();
  std::lock_guard lock(session_lock());

  AccountClient client(settings);
  auto reply = read_reply(client.post(path, credentials_body(email, password)), deserialize_auth_response);
  if (!reply) return Reply::failure(reply.error());
  const AuthResponse& response = reply->record;

  if (response.success) {
    // Only what the reply carries is written; the first failing write ends
    // the call and the ones before it stay.
    const CredentialStore store(settings.credential_service);
    if (response.access_token)
      if (Status s = store.set_credential(kAccessTokenKey, *response.access_token); !s) return Reply::failure(s.error());
    if (response.refresh_token)
      if (Status s = store.set_credential(kRefreshTokenKey, *response.refresh_token); !s) return Reply::failure(s.error());
    if (response.user)
      if (Status s = store.save_user(*response.user); !s) return Reply::failure(s.error());
  }
  return answer({response.success, response.user, response.message, response.error});
}

Reply auth_register(const Args& args) { return open_session(args, kRegisterPath); }

Reply auth_login(const Args& args) { return open_session(args, kLoginPath); }

Reply auth_logout(const Args& args) {
  const Settings& settings = args.settings();
  std::lock_guard lock(session_lock());
  const CredentialStore store(settings.credential_service);
  // Tell the service, when there is a session to end; whatever it answers,
  // or if it cannot be reached, the session here ends.
  if (auto refresh_token = store.get_credential(kRefreshTokenKey)) {
    AccountClient client(settings);
    client.post_and_forget(kLogoutPath, refresh_token_body(*refresh_token));
  }
  store.clear_session();
  return answer({true, std::nullopt, "Logged out successfully.", std::nullopt});
}

// Trades the stored refresh token for new tokens and stores those the reply
// carries. Shared by auth_refresh and the profile's renewal.
Result<AuthResult> refresh_access_token(const Settings& settings, const CredentialStore& store) {
  using R = Result<AuthResult>;
  auto refresh_token = store.get_credential(kRefreshTokenKey);
  if (!refresh_token) return R::failure("No refresh token found");

  AccountClient client(settings);
  auto reply = read_reply(client.post(kRefreshPath, refresh_token_body(*refresh_token)), deserialize_refresh_response);
  if (!reply) return R::failure(reply.error());
  const RefreshResponse& response = reply->record;

  if (response.success) {
    if (response.access_token)
      if (Status s = store.set_credential(kAccessTokenKey, *response.access_token); !s) return R::failure(s.error());
    if (response.refresh_token)
      if (Status s = store.set_credential(kRefreshTokenKey, *response.refresh_token); !s) return R::failure(s.error());
  }
  return AuthResult{response.success, std::nullopt, std::nullopt, response.error};
}

Reply auth_refresh(const Args& args) {
  const Settings& settings = args.settings();
  std::lock_guard lock(session_lock());
  auto result = refresh_access_token(settings, CredentialStore(settings.credential_service));
  if (!result) return Reply::failure(result.error());
  return answer(*result);
}

bool is_expired_token(const ServiceReply<ProfileResponse>& reply) {
  return reply.status == 401 && reply.record.error == "TOKEN_EXPIRED";
}

Reply auth_profile(const Args& args) {
  const Settings& settings = args.settings();
  std::lock_guard lock(session_lock());
  const CredentialStore store(settings.credential_service);
  auto access_token = store.get_credential(kAccessTokenKey);
  if (!access_token) return Reply::failure("Not logged in");

  AccountClient client(settings);
  auto reply = read_reply(client.get_with_bearer(kProfilePath, *access_token), deserialize_profile_response);
  if (!reply) return Reply::failure(reply.error());

  if (is_expired_token(*reply)) {
    // Renew once and ask again with whatever access token the store then
    // holds. A renewal that fails in any way ends the session.
    auto renewed = refresh_access_token(settings, store);
    std::optional<std::string> renewed_token;
    if (renewed && renewed->success) renewed_token = store.get_credential(kAccessTokenKey);
    if (!renewed_token) {
      store.clear_session();
      return answer({false, std::nullopt, std::nullopt, std::string(kSessionExpired)});
    }
    reply = read_reply(client.get_with_bearer(kProfilePath, *renewed_token), deserialize_profile_response);
    if (!reply) return Reply::failure(reply.error());
  }

  const ProfileResponse& response = reply->record;
  if (response.success && response.user)
    if (Status s = store.save_user(*response.user); !s) return Reply::failure(s.error());
  return answer({response.success, response.user, std::nullopt, response.error});
}

Reply auth_get_saved_user(const Args& args) {
  const Settings& settings = args.settings();
  std::lock_guard lock(session_lock());
  const CredentialStore store(settings.credential_service);
  auto user = store.load_saved_user();
  const bool has_access_token = store.get_credential(kAccessTokenKey).has_value();
  const bool signed_in = user.has_value() && has_access_token;
  return answer({signed_in, std::move(user), std::nullopt, std::nullopt});
}

constexpr CommandSpec kCommands[] = {
    {"auth_register", false, auth_register},     {"auth_login", false, auth_login},
    {"auth_logout", false, auth_logout},         {"auth_refresh", false, auth_refresh},
    {"auth_profile", false, auth_profile},       {"auth_get_saved_user", false, auth_get_saved_user},
};

}  // namespace

std::span<const CommandSpec> auth_commands() { return kCommands; }

}  // namespace zarvo
