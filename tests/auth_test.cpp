// The account commands against a stand-in account service, with the session
// in the desktop credential store. Needs a D-Bus session with an unlocked
// Secret Service (the test command runs under dbus-run-session with
// gnome-keyring-daemon --unlock).
#include <gtest/gtest.h>
#include <unistd.h>

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "commands/auth/account_records.h"
#include "commands/auth/credential_store.h"
#include "lib/process.h"
#include "support/account_service_stub.h"
#include "support/test_support.h"

namespace zarvo {
namespace {

using auth::CredentialStore;
using test::AccountServiceStub;
using test::invoke;

// --- Records ---------------------------------------------------------------

// Every field of a read record, absent ones as null, so a table can say
// what a reader produced.
Json fields_of(const auth::AuthResponse& r) {
  // The pairs stand in the order the expected strings of the reader tests list them: success,
  // user, accessToken, refreshToken, message, error. Those tests compare dumped text, so moving a
  // pair here breaks them.
  return {{"success", r.success},
          {"user", r.user ? auth::user_json(*r.user) : Json()},
          {"accessToken", r.access_token ? Json(*r.access_token) : Json()},
          {"refreshToken", r.refresh_token ? Json(*r.refresh_token) : Json()},
          {"message", r.message ? Json(*r.message) : Json()},
          {"error", r.error ? Json(*r.error) : Json()}};
}
// Here error stands before message, the reverse of the sign-in reply. The array form of this
// record has the same order, so `[false,null,"E","M"]` reads as error E and message M.
Json fields_of(const auth::ProfileResponse& r) {
  return {{"success", r.success},
          {"user", r.user ? auth::user_json(*r.user) : Json()},
          {"error", r.error ? Json(*r.error) : Json()},
          {"message", r.message ? Json(*r.message) : Json()}};
}
// A renewal reply has no user. Its five fields run accessToken, refreshToken, error, message after
// success, which is also the order of its array form.
Json fields_of(const auth::RefreshResponse& r) {
  return {{"success", r.success},
          {"accessToken", r.access_token ? Json(*r.access_token) : Json()},
          {"refreshToken", r.refresh_token ? Json(*r.refresh_token) : Json()},
          {"error", r.error ? Json(*r.error) : Json()},
          {"message", r.message ? Json(*r.message) : Json()}};
}
// This overload lets read_as treat a bare user like the three replies: the template picks the
// right fields_of from the record type.
Json fields_of(const auth::User& u) { return auth::user_json(u); }

// The record's fields, or "!" and the reader's error.
template <class Record>
std::string read_as(Result<Record> (*reader)(std::string_view), std::string_view text) {
  // A record dumps as text beginning with a brace, so the leading "!" cannot be confused with a
  // record that was read.
  auto record = reader(text);
  if (!record) return "!" + record.error();
  return fields_of(record.value()).dump();
}

// The readers return different types, so one table cannot hold pointers to them directly. This tag
// names the reader of a case, and read_with turns it into the call.
enum class Reader { auth, profile, refresh, user };

std::string read_with(Reader reader, std::string_view text) {
  switch (reader) {
    case Reader::auth: return read_as(auth::deserialize_auth_response, text);
    case Reader::profile: return read_as(auth::deserialize_profile_response, text);
    case Reader::refresh: return read_as(auth::deserialize_refresh_response, text);
    case Reader::user: return read_as(auth::deserialize_user, text);
  }
  // Reached only with a value outside the four enumerators. The empty text would match no
  // expectation in the table.
  return "";
}

TEST(AccountRecords, ReadersAcceptTheRecordsAndRefuseWhatIsNotOne) {
  // 5000 arrays inside one another sit under the unknown key x. The expected refusal shows that a
  // value that is passed over still counts against the depth limit, so deep nesting cannot hide
  // under a key nobody reads.
  const std::string nested = std::string(R"({"success":true,"x":)") + std::string(5000, '[') +
                             std::string(5000, ']') + "}";
  struct Case {
    Reader reader;
    // A std::string rather than a pointer, because the nested case is built at run time.
    std::string text;
    std::string expected;  // the fields read, or "!" and the start of the error
  } cases[] = {
      {Reader::auth, "{}", "!missing field `success`"},
      {Reader::auth, R"({"success":false})",
       R"({"success":false,"user":null,"accessToken":null,"refreshToken":null,"message":null,"error":null})"},
      {Reader::auth, " \t{\"success\":true,\"user\":null,\"accessToken\":\"a\"} \r\n",
       R"({"success":true,"user":null,"accessToken":"a","refreshToken":null,"message":null,"error":null})"},
      // A user that is not one refuses the whole reply, tokens included.
      {Reader::auth, R"({"success":true,"accessToken":"a","user":{"email":"e","emailVerified":true}})",
       "!missing field `id`"},
      {Reader::auth, R"({"success":true,"user":{"id":"1","email":"e","emailVerified":"true"}})",
       "!invalid type: string \"true\", expected a boolean"},
      {Reader::auth, R"({"success":true,"user":{"id":1,"email":"e","emailVerified":true}})",
       "!invalid type: integer `1`, expected a string"},
      {Reader::auth, R"({"success":true,"user":{"id":"1","id":"2","email":"e","emailVerified":true}})",
       "!duplicate field `id`"},
      {Reader::auth, R"({"success":false,"error":null,"error":"X"})", "!duplicate field `error`"},
      {Reader::auth, R"({"Success":true})", "!missing field `success`"},
      {Reader::auth, R"({"success":1})", "!invalid type: integer `1`, expected a boolean"},
      {Reader::auth, R"({"success":true,"message":5})", "!invalid type: integer `5`, expected a string"},
      // Unknown keys are passed over with whatever they hold, repeated or not.
      {Reader::auth, R"({"success":true,"x":{"a":1,"a":[2,{}]},"x":3,"error":"E"})",
       R"({"success":true,"user":null,"accessToken":null,"refreshToken":null,"message":null,"error":"E"})"},
      {Reader::auth, R"([true,null,"a","r","m","e"])",
       R"({"success":true,"user":null,"accessToken":"a","refreshToken":"r","message":"m","error":"e"})"},
      {Reader::auth, R"([true,null,"a","r","m"])", "!invalid length 5, expected struct AuthResponse with 6 elements"},
      {Reader::auth, R"("success")", "!invalid type: string \"success\", expected struct AuthResponse"},
      {Reader::auth, "null", "!invalid type: null, expected struct AuthResponse"},
      {Reader::auth, R"({"success":true} {})", "!parse error"},
      {Reader::auth, R"({"success":true}x)", "!parse error"},
      {Reader::auth, R"({"success":tru)", "!parse error"},
      {Reader::auth, "", "!parse error"},
      {Reader::auth, "{\"success\":true,\"message\":\"\xff\"}", "!parse error"},
      {Reader::auth, nested, "!recursion limit exceeded"},
      // error comes before message in these two.
      {Reader::profile, R"([false,null,"E","M"])", R"({"success":false,"user":null,"error":"E","message":"M"})"},
      {Reader::refresh, R"([true,"a","r","E"])", "!invalid length 4, expected struct RefreshResponse with 5 elements"},
      {Reader::refresh, R"([true,"a","r","E","M"])",
       R"({"success":true,"accessToken":"a","refreshToken":"r","error":"E","message":"M"})"},
      {Reader::user, R"({"n":1,"o":{"p":[]},"a":[1],"emailVerified":false,"email":"e","id":"i","avatar":null})",
       R"({"id":"i","email":"e","emailVerified":false,"authProvider":null,"displayName":null,"avatar":null,"createdAt":null})"},
  };
  for (const Case& c : cases) {
    std::string got = read_with(c.reader, c.text);
    // An expected record must match exactly. An expected error only has to occur somewhere in the
    // message, so the reader may add a position or other wording around it. For "!parse error" the
    // got text must begin with "!" and contain "parse error".
    if (c.expected.starts_with("!"))
      EXPECT_TRUE(got.starts_with("!") && got.find(c.expected.substr(1)) != std::string::npos)
          << c.text.substr(0, 120) << "\n got: " << got.substr(0, 300);
    else
      EXPECT_EQ(got, c.expected) << c.text.substr(0, 120);
  }
}

TEST(AccountRecords, ReaderErrorsQuoteNoTokens) {
  // Three ways to break off right after the token: a second string without a comma, a string that
  // is never closed, and a semicolon where a comma or brace belongs. A parser's own message tends
  // to quote the last text it read, which here would be the token.
  for (const char* text : {R"({"success":true,"accessToken":"s3cr3t-token" "x"})",
                           R"({"success":true,"accessToken":"s3cr3t-token)",
                           R"({"success":true,"accessToken":"s3cr3t-token"; expected x)"}) {
    auto read = auth::deserialize_auth_response(text);
    ASSERT_FALSE(read) << text;
    EXPECT_TRUE(read.error().starts_with("parse error at line 1, column ")) << read.error();
    EXPECT_EQ(read.error().find("s3cr3t"), std::string::npos) << read.error();
  }
}

// The user as a service might send it: keys in another order, an unknown
// key, no avatar; and the form in which it is stored and passed on.
const char* const kServiceUser =
    R"({"email":"an@example.com","createdAt":"2024-01-02","plan":{"tier":"free"},"id":"u-1","emailVerified":true,"displayName":"Ân Nguyễn"})";
// What kServiceUser becomes: the unknown plan key is dropped, the absent authProvider and avatar
// turn into null, and the keys take the declared order from id to createdAt. Several session tests
// compare both replies and stored entries with this text.
const char* const kStoredUser =
    R"({"id":"u-1","email":"an@example.com","emailVerified":true,"authProvider":null,"displayName":"Ân Nguyễn","avatar":null,"createdAt":"2024-01-02"})";

TEST(AccountRecords, WritersGiveCompactJsonInDeclaredOrder) {
  auto user = auth::deserialize_user(kServiceUser);
  ASSERT_TRUE(user) << user.error();
  EXPECT_EQ(auth::serialize_user(*user), kStoredUser);
  // Reading back what was written must give an equal user, so the nulls written for absent fields
  // have to be read as absent again.
  auto again = auth::deserialize_user(auth::serialize_user(*user));
  ASSERT_TRUE(again);
  EXPECT_TRUE(*again == *user);

  // The four values are success, user, message and error. The result has no place for tokens, so a
  // reply built from it cannot carry them to the front end.
  EXPECT_EQ(auth::serialize_auth_result({true, std::nullopt, "Logged out successfully.", std::nullopt}),
            R"({"success":true,"user":null,"message":"Logged out successfully.","error":null})");

  auth::User odd{"q\"b\\s\b\t\n\f\r\x01\x1f/ệ", "e", false, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(auth::serialize_auth_result({false, odd, std::nullopt, "E"}),
            R"({"success":false,"user":{"id":"q\"b\\s\b\t\n\f\r\u0001\u001f/ệ","email":"e","emailVerified":false,)"
            R"("authProvider":null,"displayName":null,"avatar":null,"createdAt":null},"message":null,"error":"E"})");
}

// --- Credential store and commands ----------------------------------------

constexpr const char* kNoStoreHelp =
    "these tests need a D-Bus session with an unlocked default keyring, e.g. dbus-run-session -- sh -c "
    "'export XDG_DATA_HOME=$(mktemp -d); echo -n pw | gnome-keyring-daemon --unlock --components=secrets; ctest'";

// auth_profile gives this as an ordinary answer, with `ok` true and success false, when an expired
// token could not be renewed.
const char* const kSessionExpired = R"({"success":false,"user":null,"message":null,"error":"Session expired. Please login again."})";

// Why the session's entries cannot be kept here, if they cannot. The test
// command starts the keyring daemon just before the tests, and it takes a
// moment to claim its bus name: a call before that would have the bus start
// a second, locked daemon in its place, so wait for the first. A locked or
// missing default keyring would make each write ask for a password through a
// prompt that cannot be shown here; report it instead of waiting on one.
std::optional<std::string> keyring_problem() {
  // The check runs once per process, on first use, and later calls get the kept answer. A test
  // binary without a keyring therefore waits only once, not once for each test.
  static const std::optional<std::string> problem = []() -> std::optional<std::string> {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return "no D-Bus session";
    gboolean owned = FALSE;
    // Up to 200 tries with 50 ms between them, so about 10 seconds of waiting before giving up.
    // The loop ends as soon as the name has an owner.
    for (int i = 0; i < 200 && !owned; ++i) {
      // The question goes to the bus itself, which answers whether the name is owned without
      // starting the service behind it. A failed call leaves `owned` false and counts as one more
      // try.
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
          g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1,
          nullptr, nullptr);
      if (reply) {
        // The "b" format writes a gboolean, which is as wide as an int, so `owned` must not be a
        // C++ bool.
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
      }
      if (!owned) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    g_object_unref(bus);
    if (!owned) return "no Secret Service on the session bus";

    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    if (!service) return "the Secret Service cannot be reached";
    SecretCollection* keyring =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
    // The collection was returned with a reference of its own, so the service can be released
    // before the keyring is checked for null.
    g_object_unref(service);
    if (!keyring) return "there is no default keyring";
    // Read before the unref below, after which the pointer may no longer be used.
    const bool locked = secret_collection_get_locked(keyring);
    g_object_unref(keyring);
    if (locked) return "the default keyring is locked (a keyring left from another password?)";
    return std::nullopt;
  }();
  return problem;
}

// Wraps a JSON body as one planned reply of the stub. Despite its name it also serves for
// refusals, with a status such as 401. Replies that are not JSON are written out in the tests with
// "body" and "type" instead.
Json success_reply(const Json& body, int status = 200) { return {{"status", status}, {"json", body}}; }

// Each test keeps its session under a service name of its own, so tests
// running side by side (and a real session of this user) never meet.
class AuthSession : public ::testing::Test {
 protected:
  // The process number separates binaries running at the same time, and the test name separates
  // tests within one process. The SignedInUserComesBackInANewProcess test hands this name on to
  // its child so that both see the same entries.
  AuthSession()
      : service_("com.brenquist.zarvo.test-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name()),
        store_(service_) {}

  // A fatal failure here makes GoogleTest skip the test body but still run TearDown. That is why
  // readiness is recorded in a flag only after the check.
  void SetUp() override {
    auto problem = keyring_problem();
    ASSERT_FALSE(problem) << *problem << ": " << kNoStoreHelp;
    keyring_ready_ = true;
  }
  void TearDown() override {
    // Without a usable keyring the store is not touched at all, since a call could wait for a
    // password prompt nobody can answer.
    if (keyring_ready_) store_.clear_session();
  }

  // The assertions leave only this helper, not the test that called it. After a failed write the
  // test is marked failed but goes on with an incomplete session, so later failures may just
  // follow from the first.
  void seed_session(const std::string& access, const std::string& refresh, const std::string& user_text) {
    ASSERT_TRUE(store_.set_credential("access_token", access));
    ASSERT_TRUE(store_.set_credential("refresh_token", refresh));
    ASSERT_TRUE(store_.set_credential("user_data", user_text));
  }

  // The three entries as they stand (null for an absent one).
  Json stored() const {
    Json out = Json::object();
    for (const char* key : {"access_token", "refresh_token", "user_data"}) {
      // An absent entry becomes null while an entry holding empty text stays a string, so
      // comparisons can tell the two apart.
      auto value = store_.get_credential(key);
      out[key] = value ? Json(*value) : Json();
    }
    return out;
  }

  // Runs a command with the stub's settings and this test's service name, so the command and
  // `store_` work on the same entries.
  Reply call(const AccountServiceStub& stub, const std::string& command, const Json& args = Json::object()) const {
    return invoke(command, args, stub.settings(service_));
  }

  // Must stay declared before `store_`: members are initialised in declaration order and the store
  // is constructed from this name.
  std::string service_;
  CredentialStore store_;
  bool keyring_ready_ = false;
};

const Json kNothingStored = {{"access_token", nullptr}, {"refresh_token", nullptr}, {"user_data", nullptr}};

TEST_F(AuthSession, StoreEntriesLiveUntilReplacedOrRemoved) {
  EXPECT_FALSE(store_.get_credential("access_token"));
  store_.delete_credential("access_token");  // absent: nothing to report

  // The length counts bytes: t, NUL, k, e, n, space and the two bytes of ý make 8, and the
  // appended NUL makes 9. Without the explicit length the literal would end at its first NUL, and
  // the test would no longer cover NULs inside or at the end of a value.
  const std::string token = std::string("t\0ken ý", 8) + '\0';  // kept byte for byte
  ASSERT_TRUE(store_.set_credential("access_token", "first"));
  // The second write under the same key has to replace the first value, so that one read gives the
  // new one.
  ASSERT_TRUE(store_.set_credential("access_token", token));
  EXPECT_EQ(store_.get_credential("access_token"), token);

  store_.delete_credential("access_token");
  EXPECT_FALSE(store_.get_credential("access_token"));
  // Another service name is another set of entries.
  ASSERT_TRUE(store_.set_credential("refresh_token", "r"));
  EXPECT_FALSE(CredentialStore(service_ + "-other").get_credential("refresh_token"));
}

TEST_F(AuthSession, SavedUserRoundTripsAndAnUnreadableOneReadsAsNone) {
  // Two optional fields are left out so that the round trip covers absent values as well as
  // present ones.
  auth::User user{"u-1", "an@example.com", true, std::nullopt, "Ân", std::nullopt, "2024"};
  ASSERT_TRUE(store_.save_user(user));
  auto loaded = store_.load_saved_user();
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(*loaded == user);

  // Valid JSON without the required fields, text that is not JSON, and an object followed by other
  // text. Each reads as no user rather than as an error.
  for (const char* text : {"{}", "not json", R"({"id":"u"} trailing)"}) {
    ASSERT_TRUE(store_.set_credential("user_data", text));
    EXPECT_FALSE(store_.load_saved_user()) << text;
    EXPECT_EQ(store_.get_credential("user_data"), text);  // left in place
  }
}

TEST_F(AuthSession, RegisterAndLoginStoreTheSession) {
  // The quote, backslash, line feed and non-ASCII letters in the two values have to survive the
  // JSON request body, which is compared as text further down.
  const std::string email = "an\"b\\c@ví.dụ";
  const std::string password = "p\"ass\\wörd\n";
  const Json reply = {{"success", true},
                      {"user", Json::parse(kServiceUser)},
                      {"accessToken", "a-1"},
                      {"refreshToken", "r-1"},
                      {"message", "Welcome"}};
  // Registration is answered with 201 and login with 200, and both must count as a sign-in.
  AccountServiceStub stub(Json{{"/api/auth/register", {success_reply(reply, 201)}},
                           {"/api/auth/login", {success_reply(reply)}}});

  for (const char* command : {"auth_register", "auth_login"}) {
    SCOPED_TRACE(command);
    // Emptied before each command. Otherwise the login could pass the check of the stored entries
    // on what the registration left there.
    store_.clear_session();
    Reply r = call(stub, command, {{"email", email}, {"password", password}});
    ASSERT_TRUE(r.ok) << r.body;
    // The reply repeats the user and message but neither token: those go to the store and are not
    // shown to the front end.
    EXPECT_EQ(r.body, std::string(R"({"success":true,"user":)") + kStoredUser + R"(,"message":"Welcome","error":null})");
    EXPECT_EQ(stored(), Json({{"access_token", "a-1"}, {"refresh_token", "r-1"}, {"user_data", kStoredUser}}));
  }

  auto requests = stub.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["path"], "/api/auth/register");
  EXPECT_EQ(requests[1]["path"], "/api/auth/login");
  for (const Json& request : requests) {
    EXPECT_EQ(request["method"], "POST");
    // Null means the request had no Authorization header. Signing in must not send one.
    EXPECT_EQ(request["authorization"], nullptr);
    EXPECT_EQ(request["content_type"], "application/json");
    // Compact, keys in ascending order, every text escaped.
    EXPECT_EQ(request["body"], to_json_text(Json({{"email", email}, {"password", password}})));
  }
}

TEST_F(AuthSession, RefusalsAreAnsweredWhateverTheStatusAndStoreNothing) {
  // The refusal carries a user and an access token on purpose, so that the test notices if either
  // is stored although success is false.
  const Json refusal = {{"success", false},
                        {"user", Json::parse(kServiceUser)},
                        {"accessToken", "a-new"},
                        {"message", "Wrong password"},
                        {"error", "INVALID_CREDENTIALS"}};
  AccountServiceStub stub(Json{{"/api/auth/login", {success_reply(refusal, 200), success_reply(refusal, 400),
                                                success_reply(refusal, 500)}}});
  seed_session("a-old", "r-old", "{}");
  // The status here only labels a failed check. The replies come from the plan above in the same
  // order: 200, 400, 500.
  for (int status : {200, 400, 500}) {
    Reply r = call(stub, "auth_login", {{"email", "e"}, {"password", "p"}});
    ASSERT_TRUE(r.ok) << status << ": " << r.body;
    EXPECT_EQ(r.body, std::string(R"({"success":false,"user":)") + kStoredUser +
                          R"(,"message":"Wrong password","error":"INVALID_CREDENTIALS"})")
        << status;
  }
  // The earlier session outlives a refused sign-in unchanged, including its user entry, which is a
  // bare "{}" and would show any overwriting.
  EXPECT_EQ(stored(), Json({{"access_token", "a-old"}, {"refresh_token", "r-old"}, {"user_data", "{}"}}));
}

TEST_F(AuthSession, SuccessStoresOnlyWhatTheReplyCarries) {
  AccountServiceStub stub(Json{{"/api/auth/login", {success_reply({{"success", true}, {"accessToken", "a-new"}})}}});
  seed_session("a-old", "r-old", kStoredUser);
  Reply r = call(stub, "auth_login", {{"email", "e"}, {"password", "p"}});
  ASSERT_TRUE(r.ok) << r.body;
  EXPECT_EQ(r.body, R"({"success":true,"user":null,"message":null,"error":null})");
  // Only the access token was in the reply, so only that entry changes. The refresh token and the
  // user of the earlier session stay rather than being cleared.
  EXPECT_EQ(stored(), Json({{"access_token", "a-new"}, {"refresh_token", "r-old"}, {"user_data", kStoredUser}}));
}

TEST_F(AuthSession, FailedSignInsRejectAndStoreNothing) {
  const std::string password = "hunter2-секрет";
  // The tokens are usable but the user lacks its id. The whole reply has to be refused before
  // anything is stored, or half a session would remain.
  const Json tokens_but_bad_user = {{"success", true}, {"accessToken", "a"}, {"refreshToken", "r"},
                                    {"user", {{"email", "e"}, {"emailVerified", true}}}};
  struct Case {
    const char* what;
    Json reply;
    const char* expected_start;
  } cases[] = {
      {"html error page", {{"status", 500}, {"body", "<html><body>Bad gateway</body></html>"}, {"type", "text/html"}},
       "Parse error: "},
      {"malformed json", {{"status", 200}, {"body", R"({"success":true,)"}, {"type", "application/json"}},
       "Parse error: "},
      {"no success", success_reply(Json::object()), "Parse error: missing field `success`"},
      {"user without id", success_reply(tokens_but_bad_user), "Parse error: missing field `id`"},
      {"empty body", {{"status", 204}, {"body", ""}}, "Parse error: "},
      {"redirect", {{"status", 302}, {"body", ""}, {"location", "/api/auth/register"}}, "Parse error: "},
      {"closed connection", {{"do", "close"}}, "Network error: "},
      {"body cut short", {{"do", "cut"}, {"json", {{"success", true}, {"accessToken", "a"}}}}, "Parse error: "},
      {"no answer", {{"do", "hang"}}, "Network error: "},
  };
  // The stub hands out the replies in this order and the loop below sends one login for each case,
  // so cases and replies stay paired only while each login makes exactly one request.
  Json replies = Json::array();
  for (const Case& c : cases) replies.push_back(c.reply);
  AccountServiceStub stub(Json{{"/api/auth/login", replies}});

  for (const Case& c : cases) {
    Reply r = call(stub, "auth_login", {{"email", "e@x"}, {"password", password}});
    // These failures reject the command, unlike a refusal by the service, which is answered with
    // `ok` true and success false.
    EXPECT_FALSE(r.ok) << c.what << ": " << r.body;
    // A closed or silent connection gives a network error. A body cut short gives a parse error,
    // because what did arrive is still handed to the reader.
    EXPECT_TRUE(r.body.starts_with(c.expected_start)) << c.what << ": " << r.body;
    EXPECT_EQ(r.body.find(password), std::string::npos) << c.what;
    EXPECT_EQ(stored(), kNothingStored) << c.what;
  }
  // One request each: the redirect was not followed.
  EXPECT_EQ(stub.requests().size(), std::size(cases));

  // Arguments are checked before anything is sent.
  Reply no_password = call(stub, "auth_login", {{"email", "e"}});
  EXPECT_EQ(no_password.body, "invalid args `password` for command `auth_login`: command auth_login missing required key password");
  Reply number = call(stub, "auth_register", {{"email", 5}, {"password", "p"}});
  EXPECT_EQ(number.body, "invalid args `email` for command `auth_register`: invalid type: integer `5`, expected a string");
  // The count has not moved since the check above, so neither call with bad arguments reached the
  // service.
  EXPECT_EQ(stub.requests().size(), std::size(cases));
}

TEST_F(AuthSession, PasswordsGoOnlyToATrustedHttpsService) {
  // The planned answer would sign the user in. A failure below can therefore only come from the
  // connection, not from what the service said.
  const Json welcome = success_reply({{"success", true}, {"accessToken", "a"}});
  for (auto certificate : {AccountServiceStub::Certificate::stranger, AccountServiceStub::Certificate::wrong_host}) {
    AccountServiceStub stub(Json{{"/api/auth/login", {welcome}}}, certificate);
    Reply r = call(stub, "auth_login", {{"email", "e"}, {"password", "p"}});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.body.starts_with("Network error: ")) << r.body;
    // No request was recorded, so the connection was given up before the email and password were
    // sent.
    EXPECT_TRUE(stub.requests().empty());
  }

  AccountServiceStub stub(Json{{"/api/auth/login", {welcome}}});
  Settings plain = stub.settings(service_);
  // Same port, but without TLS. Searching from the end finds the colon before the port rather than
  // the one in the scheme, so an origin ending in ":45001" gives "45001".
  plain.account_origin = "http://127.0.0.1:" + stub.origin().substr(stub.origin().rfind(':') + 1);
  // Called through invoke directly, because `call` would build its own settings from the stub and
  // lose the changed origin.
  Reply r = invoke("auth_login", {{"email", "e"}, {"password", "p"}}, plain);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.body.starts_with("Network error: ")) << r.body;
  EXPECT_TRUE(stub.requests().empty());
  EXPECT_EQ(stored(), kNothingStored);
}

TEST_F(AuthSession, LogoutEndsTheSessionWhateverTheServiceDoes) {
  const char* const kLoggedOut = R"({"success":true,"user":null,"message":"Logged out successfully.","error":null})";
  // The service confirms, answers with an HTML error, closes the connection, and never answers.
  // The user gets the same reply in all four cases and the local session is gone.
  AccountServiceStub stub(Json{{"/api/auth/logout",
                            {success_reply({{"success", true}}),
                             {{"status", 500}, {"body", "<html>down</html>"}, {"type", "text/html"}},
                             {{"do", "close"}},
                             {{"do", "hang"}}}}});
  for (int i = 0; i < 4; ++i) {
    // The refresh token carries the round's number, r-0 to r-3, so the request check below can
    // tell which session each sign-out ended.
    seed_session("a-old", "r-" + std::to_string(i), kStoredUser);
    Reply r = call(stub, "auth_logout", {{"ignored", 1}});
    EXPECT_TRUE(r.ok) << i;
    EXPECT_EQ(r.body, kLoggedOut) << i;
    EXPECT_EQ(stored(), kNothingStored) << i;
  }
  auto requests = stub.requests();
  ASSERT_EQ(requests.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(requests[i]["method"], "POST");
    EXPECT_EQ(requests[i]["path"], "/api/auth/logout");
    // The session to end is named by the refresh token in the body, so a sign-out needs no access
    // token and works even when that one has expired.
    EXPECT_EQ(requests[i]["authorization"], nullptr);
    EXPECT_EQ(requests[i]["body"], R"({"refreshToken":"r-)" + std::to_string(i) + R"("})");
  }

  // Nothing stored: nothing is sent.
  Reply r = call(stub, "auth_logout");
  // Signing out twice is not an error: with an empty store the answer is the same as after a real
  // sign-out.
  EXPECT_EQ(r.body, kLoggedOut);
  EXPECT_EQ(stub.requests().size(), 4u);

  // No service listening at all.
  seed_session("a", "r", kStoredUser);
  // Only the origin changes. The credential service name has to stay, or the command would look at
  // other entries than the ones just seeded.
  Settings down = stub.settings(service_);
  down.account_origin = "https://127.0.0.1:1";
  r = invoke("auth_logout", Json::object(), down);
  EXPECT_EQ(r.body, kLoggedOut);
  EXPECT_EQ(stored(), kNothingStored);
}

TEST_F(AuthSession, ProfileRenewsAnExpiredTokenAndAsksAgain) {
  // The email differs from the stored user's, so the check below can see that the profile replaced
  // the saved one. The optional fields are left out and come back as null.
  const Json new_user = {{"id", "u-1"}, {"email", "new@example.com"}, {"emailVerified", true}};
  AccountServiceStub stub(
      Json{{"/api/auth/profile",
        {success_reply({{"success", false}, {"error", "TOKEN_EXPIRED"}, {"message", "expired"}}, 401),
         success_reply({{"success", true}, {"user", new_user}, {"message", "hello"}})}},
       {"/api/auth/refresh",
        {success_reply({{"success", true}, {"accessToken", "a-new"}, {"refreshToken", "r-new"}, {"message", "m"}})}}});
  seed_session("a-old", "r-old", kStoredUser);

  Reply r = call(stub, "auth_profile");
  ASSERT_TRUE(r.ok) << r.body;
  const std::string new_user_text =
      R"({"id":"u-1","email":"new@example.com","emailVerified":true,"authProvider":null,"displayName":null,"avatar":null,"createdAt":null})";
  // The service's "hello" does not reach the front end: message is null here although the profile
  // reply had one.
  EXPECT_EQ(r.body, R"({"success":true,"user":)" + new_user_text + R"(,"message":null,"error":null})");
  // All three entries are new. The tokens come from the renewal and the user from the second
  // profile reply, stored in the declared form rather than as received.
  EXPECT_EQ(stored(), Json({{"access_token", "a-new"}, {"refresh_token", "r-new"}, {"user_data", new_user_text}}));

  auto requests = stub.requests();
  // Three requests: the profile with the old token, the renewal, and the profile again. The
  // renewal is identified by its body and sends no bearer token; the repeated profile must use the
  // renewed one.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0]["method"], "GET");
  EXPECT_EQ(requests[0]["path"], "/api/auth/profile");
  EXPECT_EQ(requests[0]["authorization"], "Bearer a-old");
  EXPECT_EQ(requests[1]["method"], "POST");
  EXPECT_EQ(requests[1]["path"], "/api/auth/refresh");
  EXPECT_EQ(requests[1]["authorization"], nullptr);
  EXPECT_EQ(requests[1]["body"], R"({"refreshToken":"r-old"})");
  EXPECT_EQ(requests[2]["path"], "/api/auth/profile");
  EXPECT_EQ(requests[2]["authorization"], "Bearer a-new");
}

TEST_F(AuthSession, ProfileRenewsOnlyOnceAndWithWhatTheStoreHolds) {
  // The renewal brings no access token: the old one is asked with again; a
  // second expiry is answered as it stands.
  const Json expired = success_reply({{"success", false}, {"error", "TOKEN_EXPIRED"}}, 401);
  AccountServiceStub stub(Json{{"/api/auth/profile", {expired, expired}},
                           {"/api/auth/refresh", {success_reply({{"success", true}, {"refreshToken", "r-new"}})}}});
  seed_session("a-old", "r-old", kStoredUser);
  Reply r = call(stub, "auth_profile");
  // The second expiry is passed on as the service's own refusal instead of starting another
  // renewal, which keeps a service that always reports expiry from causing an endless loop.
  EXPECT_EQ(r.body, R"({"success":false,"user":null,"message":null,"error":"TOKEN_EXPIRED"})");
  auto requests = stub.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2]["authorization"], "Bearer a-old");
  // The renewal's new refresh token is kept although the profile still failed, and the session is
  // not removed because the renewal itself succeeded.
  EXPECT_EQ(stored(), Json({{"access_token", "a-old"}, {"refresh_token", "r-new"}, {"user_data", kStoredUser}}));
}

TEST_F(AuthSession, ALostSessionIsRemoved) {
  const Json expired = success_reply({{"success", false}, {"error", "TOKEN_EXPIRED"}}, 401);
  struct Case {
    const char* what;
    Json refresh_reply;  // null: no refresh token is stored
  } cases[] = {
      {"refresh refused", success_reply({{"success", false}, {"error", "INVALID_REFRESH_TOKEN"}}, 401)},
      {"refresh unreachable", {{"do", "close"}}},
      {"refresh reply unreadable", {{"status", 502}, {"body", "<html></html>"}, {"type", "text/html"}}},
      {"no refresh token", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json plan = {{"/api/auth/profile", {expired}}};
    // A null reply means no renewal may be tried, so the stub gets no plan for that path.
    if (!c.refresh_reply.is_null()) plan["/api/auth/refresh"] = {c.refresh_reply};
    AccountServiceStub stub(plan);
    seed_session("a-old", "r-old", kStoredUser);
    // Done after seeding, so that the access token and user are present and only the refresh token
    // is missing.
    if (c.refresh_reply.is_null()) store_.delete_credential("refresh_token");

    Reply r = call(stub, "auth_profile");
    // Losing the session is an answer, not a rejection. It is given once: the entries are removed
    // with it, so the call repeated below finds nothing and is rejected with "Not logged in".
    ASSERT_TRUE(r.ok) << r.body;
    EXPECT_EQ(r.body, kSessionExpired);
    EXPECT_EQ(stored(), kNothingStored);
    // One request when there is no refresh token to renew with, otherwise two. In no case is the
    // profile asked for again after a failed renewal.
    EXPECT_EQ(stub.requests().size(), c.refresh_reply.is_null() ? 1u : 2u);

    Reply again = call(stub, "auth_profile");
    EXPECT_EQ(again.ok, false);
    EXPECT_EQ(again.body, "Not logged in");
  }
}

TEST_F(AuthSession, OnlyAnExpiredTokenReplyStartsARenewal) {
  // Each reply misses the condition by one thing: the code in lower case, another code, no code,
  // and the right code with status 200. A renewal takes both status 401 and exactly TOKEN_EXPIRED.
  const Json replies = {
      success_reply({{"success", false}, {"error", "token_expired"}}, 401),
      success_reply({{"success", false}, {"error", "INVALID_TOKEN"}}, 401),
      success_reply({{"success", false}, {"message", "m"}}, 401),
      success_reply({{"success", false}, {"error", "TOKEN_EXPIRED"}}, 200),
  };
  // Paired with the replies above by position, so a reply added there needs its text added here at
  // the same place.
  const char* const expected[] = {
      R"({"success":false,"user":null,"message":null,"error":"token_expired"})",
      R"({"success":false,"user":null,"message":null,"error":"INVALID_TOKEN"})",
      R"({"success":false,"user":null,"message":null,"error":null})",
      R"({"success":false,"user":null,"message":null,"error":"TOKEN_EXPIRED"})",
  };
  AccountServiceStub stub(Json{{"/api/auth/profile", replies}});
  seed_session("a-old", "r-old", kStoredUser);
  for (const char* e : expected) {
    Reply r = call(stub, "auth_profile");
    EXPECT_EQ(r.body, e);
  }
  EXPECT_EQ(stub.requests().size(), 4u);  // no refresh among them
  EXPECT_EQ(stored(), Json({{"access_token", "a-old"}, {"refresh_token", "r-old"}, {"user_data", kStoredUser}}));
}

TEST_F(AuthSession, ProfileFailuresReject) {
  AccountServiceStub stub(Json{{"/api/auth/profile",
                            {{{"do", "close"}}, {{"status", 500}, {"body", "<html></html>"}, {"type", "text/html"}}}}});
  // Asked before a session is seeded. The command is rejected without a request, which leaves both
  // planned replies for the calls below.
  Reply r = call(stub, "auth_profile");
  EXPECT_EQ(r.body, "Not logged in");
  EXPECT_TRUE(stub.requests().empty());

  seed_session("a-old", "r-old", kStoredUser);
  r = call(stub, "auth_profile");
  EXPECT_TRUE(!r.ok && r.body.starts_with("Network error: ")) << r.body;
  r = call(stub, "auth_profile");
  EXPECT_TRUE(!r.ok && r.body.starts_with("Parse error: ")) << r.body;
  // Neither an unreachable service nor an unreadable reply costs the user the session, in contrast
  // to an expired token that cannot be renewed.
  EXPECT_EQ(stored(), Json({{"access_token", "a-old"}, {"refresh_token", "r-old"}, {"user_data", kStoredUser}}));
}

TEST_F(AuthSession, RefreshReplacesTheTokensOnSuccessOnly) {
  AccountServiceStub stub(
      Json{{"/api/auth/refresh",
        {success_reply({{"success", true}, {"accessToken", "a-new"}, {"refreshToken", "r-new"}, {"message", "m"}}),
         success_reply({{"success", false}, {"error", "INVALID_REFRESH_TOKEN"}, {"message", "m"}}, 401)}}});
  seed_session("a-old", "r-old", kStoredUser);

  Reply r = call(stub, "auth_refresh");
  // The reply says only that the renewal worked. The service's message is left out, and the stored
  // user is neither reported nor changed.
  EXPECT_EQ(r.body, R"({"success":true,"user":null,"message":null,"error":null})");
  EXPECT_EQ(stored(), Json({{"access_token", "a-new"}, {"refresh_token", "r-new"}, {"user_data", kStoredUser}}));

  r = call(stub, "auth_refresh");
  EXPECT_EQ(r.body, R"({"success":false,"user":null,"message":null,"error":"INVALID_REFRESH_TOKEN"})");
  // A refused renewal asked for directly leaves the entries alone, whereas the same refusal during
  // auth_profile removes them all.
  EXPECT_EQ(stored(), Json({{"access_token", "a-new"}, {"refresh_token", "r-new"}, {"user_data", kStoredUser}}));
  // The second request has to carry the refresh token the first one stored, so the command reads
  // the store afresh on each call.
  EXPECT_EQ(stub.requests().at(1)["body"], R"({"refreshToken":"r-new"})");

  store_.delete_credential("refresh_token");
  r = call(stub, "auth_refresh");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "No refresh token found");
  EXPECT_EQ(stub.requests().size(), 2u);
}

TEST_F(AuthSession, SavedUserReportsTheStoredSessionWithoutAsking) {
  // Success needs both an access token and a readable user. The second row shows that a user
  // without a token is still reported, but with success false; the last that broken user data
  // counts as no user.
  struct Case {
    const char* access;  // nullptr: absent
    const char* user_data;
    std::string expected;
  } cases[] = {
      {"a", kStoredUser, std::string(R"({"success":true,"user":)") + kStoredUser + R"(,"message":null,"error":null})"},
      {nullptr, kStoredUser, std::string(R"({"success":false,"user":)") + kStoredUser + R"(,"message":null,"error":null})"},
      {"a", nullptr, R"({"success":false,"user":null,"message":null,"error":null})"},
      {"a", "{\"id\":", R"({"success":false,"user":null,"message":null,"error":null})"},
  };
  for (const Case& c : cases) {
    store_.clear_session();
    if (c.access) {
      ASSERT_TRUE(store_.set_credential("access_token", c.access));
    }
    if (c.user_data) {
      ASSERT_TRUE(store_.set_credential("user_data", c.user_data));
    }
    // No stub is set up here: the command must answer from the store alone, so only the credential
    // service name is changed from the defaults.
    Settings settings;
    settings.credential_service = service_;
    Reply r = invoke("auth_get_saved_user", Json::object(), settings);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.body, c.expected);
  }
}

TEST_F(AuthSession, SignedInUserComesBackInANewProcess) {
  AccountServiceStub stub(Json{{"/api/auth/login", {success_reply({{"success", true},
                                                               {"user", Json::parse(kServiceUser)},
                                                               {"accessToken", "a-1"},
                                                               {"refreshToken", "r-1"}})}}});
  ASSERT_TRUE(call(stub, "auth_login", {{"email", "e"}, {"password", "p"}}).ok);

  // The child shares nothing with this process but the credential store and the service name
  // passed to it, so the user it prints must have come from the store.
  auto run = test::run_zarvo_invoke({"--credential-service=" + service_, "auth_get_saved_user"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, std::string(R"({"success":true,"user":)") + kStoredUser + R"(,"message":null,"error":null})" + "\n");
}

TEST_F(AuthSession, SignOutDuringARenewalLeavesNoSessionBehind) {
  // The renewal is held back for half a second, which leaves time to start the sign-out while the
  // refresh token is being exchanged.
  AccountServiceStub stub(
      Json{{"/api/auth/profile",
        {success_reply({{"success", false}, {"error", "TOKEN_EXPIRED"}}, 401),
         success_reply({{"success", true}, {"user", Json::parse(kServiceUser)}})}},
       {"/api/auth/refresh",
        {{{"delay", 0.5}, {"json", {{"success", true}, {"accessToken", "a-new"}, {"refreshToken", "r-new"}}}}}},
       {"/api/auth/logout", {success_reply({{"success", true}})}}});
  seed_session("a-old", "r-old", kStoredUser);

  Reply profile;
  // The thread writes `profile` by reference, so it may be read only after the join below.
  std::thread background([&] { profile = call(stub, "auth_profile"); });
  // Sign out while the service is still working on the renewal.
  for (int i = 0; i < 500 && stub.requests().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Two recorded requests mean the profile and the renewal have reached the stub. The loop polls
  // for up to 500 times 10 ms, about 5 seconds, and the outcome is checked only after the join, so
  // that a failed check cannot leave the thread running.
  const bool renewing = stub.requests().size() == 2;
  Reply logout = call(stub, "auth_logout");
  background.join();

  EXPECT_TRUE(renewing);
  EXPECT_TRUE(profile.ok) << profile.body;
  EXPECT_TRUE(logout.ok) << logout.body;
  EXPECT_EQ(stored(), kNothingStored);
  // The sign-out came after the renewal and ended the renewed session.
  auto requests = stub.requests();
  // Profile, renewal, repeated profile, then sign-out. The sign-out waited for the whole profile
  // command; had it run in between, it would have sent the old refresh token and the renewal could
  // have stored a session after it.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[3]["path"], "/api/auth/logout");
  EXPECT_EQ(requests[3]["body"], R"({"refreshToken":"r-new"})");
}

// Runs in a child process whose session bus does not exist (see below).
TEST(AuthStoreUnreachable, DISABLED_ChildSignsInWithoutAStore) {
  Settings settings;
  // The parent test below sets both variables. The DISABLED_ prefix keeps this test out of
  // ordinary runs, where they are not set.
  settings.account_origin = std::getenv("ZARVO_TEST_ACCOUNT_ORIGIN");
  settings.account_test_ca_file = std::getenv("ZARVO_TEST_ACCOUNT_CA");
  settings.credential_service = "com.brenquist.zarvo.test-unreachable";

  // The service accepts the sign-in, but the session cannot be stored, so the command is rejected
  // with a keyring error instead of reporting a success that would not last.
  Reply r = invoke("auth_login", {{"email", "e"}, {"password", "p"}}, settings);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.body.starts_with("Keyring error: ")) << r.body;
  // For reading, a store that cannot be reached counts as an empty one. The three remaining
  // commands answer as if nobody were signed in, and the sign-out still succeeds.
  EXPECT_EQ(invoke("auth_profile", Json::object(), settings).body, "Not logged in");
  EXPECT_EQ(invoke("auth_get_saved_user", Json::object(), settings).body,
            R"({"success":false,"user":null,"message":null,"error":null})");
  EXPECT_TRUE(invoke("auth_logout", Json::object(), settings).ok);
}

TEST(AuthStoreUnreachable, CommandsAnswerWhenTheStoreCannotBeReached) {
  AccountServiceStub stub(
      Json{{"/api/auth/login", {success_reply({{"success", true}, {"accessToken", "a"}, {"refreshToken", "r"}})}}});
  // A separate process is used so that the changed bus address applies from its start and leaves
  // this process's connection to the real session bus alone.
  ProcessSpec child;
  // On Linux this path names the running program, so the child is this same test binary.
  child.program = "/proc/self/exe";
  // Both arguments are needed: the filter picks the one test, and the flag lets a disabled test
  // run.
  child.args = {"--gtest_also_run_disabled_tests", "--gtest_filter=AuthStoreUnreachable.DISABLED_ChildSignsInWithoutAStore"};
  child.env = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zarvo-test-bus"},
               {"ZARVO_TEST_ACCOUNT_ORIGIN", stub.origin()},
               {"ZARVO_TEST_ACCOUNT_CA", stub.ca_file()}};
  // Turns a command that waits forever for the missing bus into a failed test.
  child.time_limit = std::chrono::seconds(60);
  auto run = run_process(child);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 0) << run->out << run->err;
  // GoogleTest also exits with 0 when its filter matches nothing, so the exit code alone would
  // hide a renamed child test. The summary line proves that one test ran and passed.
  EXPECT_NE(run->out.find("[  PASSED  ] 1 test"), std::string::npos) << run->out;
  // Only the login reached the service. The later profile and sign-out had no stored tokens to
  // send.
  EXPECT_EQ(stub.requests().size(), 1u);
}

}  // namespace
}  // namespace zarvo
