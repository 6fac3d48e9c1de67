/*
 * Exercises argument reading, command dispatch and reply encoding through small commands defined
 * here. The first tests send one JSON value through a reader and check either the JSON text that
 * comes back or the exact refusal. The dispatcher tests swap in a four-entry probe table, so that
 * name matching, immediate and background runs, exceptions and blocked tasks can be provoked at
 * will. Replies arrive through a callback with dispatch and as a return value with call. The
 * blocking command waits on a future shared by the whole file, which a test must set before
 * dispatching it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "support/test_support.h"

namespace zarvo {
namespace {

// Reads one argument of the given kind from an argument object, the way a
// command body would, and answers with what it read.
Reply read_one(const std::string& kind, const Json& object) {
  Payload payload(object);
  Settings settings;
  try {
    Args args("probe_command", payload, settings);
    if (kind == "text") return Reply::success(args.text("v"));
    if (kind == "bool") return Reply::success(args.boolean("v"));
    if (kind == "u32") return Reply::success(args.u32("v"));
    if (kind == "i32") return Reply::success(args.i32("v"));
    // Widened to double before it becomes JSON, so the integer input 48 comes back as the text
    // 48.0.
    if (kind == "f32") return Reply::success(static_cast<double>(args.f32("v")));
    if (kind == "u64") return Reply::success(args.u64("v"));
    // With the question mark kinds, a missing key and an explicit null both read as no value and
    // answer null. A value of the wrong type, such as "600" in quotes, is still refused.
    if (kind == "u32?") {
      auto v = args.optional_u32("v");
      return Reply::success(v ? Json(*v) : Json(nullptr));
    }
    if (kind == "u64?") {
      auto v = args.optional_u64("v");
      return Reply::success(v ? Json(*v) : Json(nullptr));
    }
    if (kind == "[text]") return Reply::success(args.text_list("v"));
    if (kind == "[u32]") return Reply::success(args.u32_list("v"));
  } catch (const ArgumentError& e) {
    return Reply::failure(e.what());
  }
  // A mistyped kind in a case table fails the test either way, because this text lacks the prefix
  // that refusals are checked for.
  return Reply::failure("unknown kind");
}

struct ReaderCase {
  std::string kind;
  std::string args;      // the argument object as JSON text
  std::string expected;  // reply JSON text when accepted, else empty
};

// The numeric rows sit on the edges of each range: 4294967295 is the largest u32 and one more is
// refused. How a number is written counts too: 2.0 and 1e2 are whole values, yet u32 refuses them.
// Lists keep order and duplicates, and one bad element refuses the whole list.
TEST(ArgumentReaders, AcceptAndRefuseByType) {
  const ReaderCase cases[] = {
      {"text", R"({"v":"  a b  "})", R"("  a b  ")"},
      {"text", R"({"v":null})", ""},
      {"text", R"({"v":5})", ""},
      {"bool", R"({"v":true})", "true"},
      {"bool", R"({"v":1})", ""},
      {"bool", R"({"v":"true"})", ""},
      {"u32", R"({"v":0})", "0"},
      {"u32", R"({"v":4294967295})", "4294967295"},
      {"u32", R"({"v":4294967296})", ""},
      {"u32", R"({"v":-1})", ""},
      {"u32", R"({"v":2.0})", ""},
      {"u32", R"({"v":150.5})", ""},
      {"u32", R"({"v":1e2})", ""},
      {"u32", R"({"v":"150"})", ""},
      {"i32", R"({"v":-90})", "-90"},
      {"i32", R"({"v":-2147483648})", "-2147483648"},
      {"i32", R"({"v":3000000000})", ""},
      {"i32", R"({"v":-2147483649})", ""},
      {"f32", R"({"v":48})", "48.0"},
      {"f32", R"({"v":0.5})", "0.5"},
      {"f32", R"({"v":"48"})", ""},
      {"u64", R"({"v":18446744073709551615})", "18446744073709551615"},
      {"u64", R"({"v":-5})", ""},
      {"u32?", R"({})", "null"},
      {"u32?", R"({"v":null})", "null"},
      {"u32?", R"({"v":600})", "600"},
      {"u32?", R"({"v":"600"})", ""},
      {"u64?", R"({"v":-5})", ""},
      {"[text]", R"({"v":[]})", "[]"},
      {"[text]", R"({"v":["a","b"]})", R"(["a","b"])"},
      {"[text]", R"({"v":["a",1]})", ""},
      {"[text]", R"({"v":"a"})", ""},
      {"[u32]", R"({"v":[3,1,3]})", "[3,1,3]"},
      {"[u32]", R"({"v":[1,-2]})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.args);
    Reply reply = read_one(c.kind, Json::parse(c.args));
    // Empty can stand for refusal because an accepted reply is JSON text and so has at least one
    // character; even an empty string would be two quotes.
    if (c.expected.empty()) {
      EXPECT_FALSE(reply.ok) << reply.body;
      // Searching backwards from position 0 can match only at the start, so this is a prefix
      // check. The closing word "invalid" also rules out the missing key message.
      EXPECT_EQ(reply.body.rfind("invalid args `v` for command `probe_command`: invalid ", 0), 0u) << reply.body;
    } else {
      ASSERT_TRUE(reply.ok) << reply.body;
      EXPECT_EQ(reply.body, c.expected);
    }
  }
}

TEST(ArgumentReaders, MessagesNameKeyAndCommand) {
  EXPECT_EQ(read_one("text", Json::object()).body,
            "invalid args `v` for command `probe_command`: command probe_command missing required key v");
  // An argument object that is not an object has no members.
  EXPECT_EQ(read_one("text", Json::array()).body,
            "invalid args `v` for command `probe_command`: command probe_command missing required key v");
  EXPECT_EQ(read_one("u32", Json::parse(R"({"v":-1})")).body,
            "invalid args `v` for command `probe_command`: invalid value: integer `-1`, expected u32");
  EXPECT_EQ(read_one("text", Json::parse(R"({"v":null})")).body,
            "invalid args `v` for command `probe_command`: invalid type: null, expected a string");
  // Extra keys are ignored.
  EXPECT_TRUE(read_one("bool", Json::parse(R"({"v":false,"other":1})")).ok);

  // Built by hand because read_one takes only JSON objects and cannot carry a bytes payload.
  Payload bytes(Bytes{1, 2, 3});
  Settings settings;
  Args args("probe_command", bytes, settings);
  try {
    args.text("v");
    FAIL() << "a bytes payload was read as a value";
  } catch (const ArgumentError& e) {
    EXPECT_STREQ(e.what(),
                 "invalid args `v` for command `probe_command`: command probe_command expected a value for key v "
                 "but the IPC call used a bytes payload");
  }
}

// Commands for exercising the dispatching itself.
std::atomic<int> body_runs{0};

// The arguments are read in order and the first bad one throws, so when both are wrong the error
// names first.
Reply echo_first_then_second(const Args& args) {
  ++body_runs;
  auto first = args.text("first");
  auto second = args.u32("second");
  return Reply::success(Json::array({first, second}));
}

// Must hold a valid future before slow_command is dispatched, as waiting on an empty one is
// undefined. One release wakes every waiting body.
std::shared_future<void> release_slow;
Reply slow_until_released(const Args&) {
  release_slow.wait();
  return Reply::success("released");
}

Reply throws_inside(const Args&) { throw std::runtime_error("boom"); }

// The flag decides where the body runs: true means the reply has come before dispatch returns,
// false lets dispatch return while the body is still running. Both echo entries share one body, so
// only the flag differs.
constexpr CommandSpec kProbeTable[] = {
    {"echo_pair_async", false, echo_first_then_second},
    {"echo_pair_sync", true, echo_first_then_second},
    {"slow_command", false, slow_until_released},
    {"throwing_command", false, throws_inside},
};

TEST(Dispatcher, MatchesExactNamesOnly) {
  Dispatcher dispatcher({}, kProbeTable);
  // Near misses: empty, a bare prefix, other case, a trailing space, and a name longer than any in
  // the table.
  for (std::string name : std::vector<std::string>{"", "echo_pair", "ECHO_PAIR_ASYNC", "echo_pair_async ", std::string(30, 'x')}) {
    bool replied = false;
    // An unknown name makes dispatch return false without touching the callback, whereas call
    // turns the same case into a failure reply.
    EXPECT_FALSE(dispatcher.dispatch({name, Json::object(), [&](Reply) { replied = true; }})) << name;
    EXPECT_FALSE(replied);
    EXPECT_EQ(dispatcher.call(name, Json::object()).body, "Command " + name + " not found");
  }
}

TEST(Dispatcher, RealTableAnswersUnknownAndBuiltNames) {
  Dispatcher dispatcher;
  EXPECT_EQ(dispatcher.call("no_such_command", Json::object()).body, "Command no_such_command not found");
  EXPECT_TRUE(dispatcher.call("get_home_dir", Json::object()).ok);
}

TEST(Dispatcher, SynchronousRepliesBeforeReturning) {
  Dispatcher dispatcher({}, kProbeTable);
  // Read straight after dispatch with no waiting, which holds only because the entry is marked
  // synchronous.
  std::optional<Reply> reply;
  ASSERT_TRUE(dispatcher.dispatch({"echo_pair_sync", Json{{"first", "a"}, {"second", 2}}, [&](Reply r) { reply = r; }}));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->body, R"(["a",2])");
}

TEST(Dispatcher, StopsAtFirstBadArgumentBeforeWork) {
  Dispatcher dispatcher({}, kProbeTable);
  // Here second is wrong as well, being text, but reading stops at the missing first.
  Reply reply = dispatcher.call("echo_pair_async", Json{{"second", "x"}});
  EXPECT_EQ(reply.body,
            "invalid args `first` for command `echo_pair_async`: command echo_pair_async missing required key first");
  reply = dispatcher.call("echo_pair_async", Json{{"first", "a"}, {"second", -3}});
  EXPECT_EQ(reply.body,
            "invalid args `second` for command `echo_pair_async`: invalid value: integer `-3`, expected u32");
}

TEST(Dispatcher, ExceptionInsideCommandBecomesFailureReply) {
  Reply reply = Dispatcher({}, kProbeTable).call("throwing_command", Json::object());
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.body.find("boom"), std::string::npos);
}

TEST(Dispatcher, HungTasksDoNotStarveOthers) {
  Dispatcher dispatcher({}, kProbeTable);
  // If an assertion leaves the test early, destroying this promise also makes the future ready, so
  // the waiting bodies still wake.
  std::promise<void> release;
  release_slow = release.get_future().share();
  // More hung tasks than cores: a fixed pool would have no thread left.
  const int hung = static_cast<int>(std::thread::hardware_concurrency()) + 4;
  std::vector<std::future<Reply>> slow;
  for (int i = 0; i < hung; ++i) {
    // The callback shares ownership of the promise, which therefore outlives this turn of the
    // loop.
    auto p = std::make_shared<std::promise<Reply>>();
    slow.push_back(p->get_future());
    ASSERT_TRUE(dispatcher.dispatch({"slow_command", Json::object(), [p](Reply r) { p->set_value(r); }}));
  }
  // dispatch returned at once for each; another call is still served.
  EXPECT_EQ(dispatcher.call("echo_pair_async", Json{{"first", "x"}, {"second", 1}}).body, R"(["x",1])");
  // A zero wait only polls; timeout shows that the slow bodies were still blocked when the echo
  // was answered.
  for (auto& f : slow) EXPECT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // Has to come before the get calls below, which would otherwise block forever.
  release.set_value();
  for (auto& f : slow) EXPECT_EQ(f.get().body, R"("released")");
}

TEST(Reply, FailureTravelsAsJsonString) {
  // The failure body is plain text; json_text adds the quotes and escapes the inner quotes and the
  // newline, while the Vietnamese letters stay as they are.
  EXPECT_EQ(Reply::failure("Lỗi \"x\"\n").json_text(), "\"Lỗi \\\"x\\\"\\n\"");
  EXPECT_EQ(Reply::success(nullptr).json_text(), "null");
  // JSON has no NaN, so it is written as null.
  EXPECT_EQ(Reply::success(std::nan("")).json_text(), "null");
}

}  // namespace
}  // namespace zarvo
