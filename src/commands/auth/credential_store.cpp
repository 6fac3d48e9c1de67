/*
 * Keeps the session's tokens and user record as entries in the desktop's secret storage, each
 * found by a service name and a key. Reads, writes and deletes all go through one shared schema
 * and block until the library answers. Writing reports failures with a message, while reading
 * turns every failure into an absent value and deleting drops it. The user record travels through
 * the same entry functions as JSON text.
 */
#include "commands/auth/credential_store.h"

#include <libsecret/secret.h>

#include "lib/format.h"

namespace zarvo::auth {
namespace {

// Every entry carries the service name and its key as attributes.
const SecretSchema* entry_schema() {
  // Static because callers receive its address. The entry with a null name ends the attribute
  // list.
  static const SecretSchema schema = {
      "com.zarvo.app.Credential",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // reserved
  };
  return &schema;
}

// Takes ownership of the error, so the caller's pointer is dangling afterwards. The message is
// copied before the error is freed; a null error gives "unknown error".
std::string error_text(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

// Reaching the store: the Secret Service on the session bus. The connection
// is shared by the library and kept after the first success.
Status open_store() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (!service) return Status::failure(error_text(error));
  g_object_unref(service);
  return success();
}

// UTF-8 in which a NUL character is allowed: it is a character of JSON texts
// like any other, and a token may hold one.
bool is_utf8(std::string_view bytes) {
  // GLib's length-based check rejects NUL bytes, so each stretch between them is checked alone:
  // "a", NUL, "b" is checked as "a" and then "b". Empty text passes.
  while (true) {
    const size_t nul = bytes.find('\0');
    const std::string_view piece = bytes.substr(0, nul);
    if (!g_utf8_validate_len(piece.data(), piece.size(), nullptr)) return false;
    if (nul == std::string_view::npos) return true;
    bytes.remove_prefix(nul + 1);
  }
}

}  // namespace

std::optional<std::string> CredentialStore::get_credential(std::string_view key) const {
  // The library needs a terminated string, which a string_view does not promise.
  const std::string name(key);
  GError* error = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(entry_schema(), nullptr, &error, "service",
                                                          service_.c_str(), "key", name.c_str(), nullptr);
  if (!value) {
    g_clear_error(&error);
    return std::nullopt;
  }
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::optional<std::string> text;
  // The bytes belong to the secret value, so they are copied before it is released. Text that is
  // not UTF-8 reads as absent.
  if (bytes && is_utf8(std::string_view(bytes, length))) text.emplace(bytes, length);
  secret_value_unref(value);
  return text;
}

Status CredentialStore::set_credential(std::string_view key, std::string_view value) const {
  // Connecting first gives an unreachable store its own message, distinct from a refused write.
  if (Status opened = open_store(); !opened) return Status::failure(format_message("Keyring error: {}", {opened.error()}));

  const std::string name(key);
  const std::string label = format_message("Zarvo account ({})", {key});
  // The explicit length preserves NUL characters inside the value.
  SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
  GError* error = nullptr;
  gboolean stored = secret_password_store_binary_sync(entry_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                      secret, nullptr, &error, "service", service_.c_str(), "key",
                                                      name.c_str(), nullptr);
  secret_value_unref(secret);
  if (!stored) return Status::failure(format_message("Cannot save token: {}", {error_text(error)}));
  return success();
}

void CredentialStore::delete_credential(std::string_view key) const {
  const std::string name(key);
  GError* error = nullptr;
  secret_password_clear_sync(entry_schema(), nullptr, &error, "service", service_.c_str(), "key", name.c_str(),
                             nullptr);
  g_clear_error(&error);
}

std::optional<User> CredentialStore::load_saved_user() const {
  auto text = get_credential(kUserDataKey);
  if (!text) return std::nullopt;
  auto user = deserialize_user(*text);
  // A stored record that no longer parses counts as no saved user; the entry stays in place.
  if (!user) return std::nullopt;
  return std::move(user.value());
}

Status CredentialStore::save_user(const User& user) const { return set_credential(kUserDataKey, serialize_user(user)); }

void CredentialStore::clear_session() const {
  // Each deletion runs whether or not the one before it succeeded.
  delete_credential(kAccessTokenKey);
  delete_credential(kRefreshTokenKey);
  delete_credential(kUserDataKey);
}

}  // namespace zarvo::auth
