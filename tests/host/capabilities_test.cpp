// What the page may ask of the host: the opener's URL scope and the grants.

#include <gtest/gtest.h>

#include "config/capabilities.h"

namespace {

using namespace zarvo::config;

TEST(OpenerScope, AllowsMailTelephoneAndWebAddressesOnly) {
  const UrlScope scope = app_capabilities().opener_scope;
  for (const char* url : {"https://example.com", "https://example.com/a/b?q=1#top", "http://localhost:8080/",
                          "mailto:someone@example.com", "tel:+84123456789", "https://", "mailto:"})
    EXPECT_TRUE(scope.allows(url)) << url;
  for (const char* url : {"file:///etc/passwd", "HTTPS://example.com", "Mailto:someone@example.com",
                          "ftp://example.com", "javascript:alert(1)", "https:/example.com", " https://example.com",
                          "zarvo://app/index.html", "", "xhttps://example.com"})
    EXPECT_FALSE(scope.allows(url)) << url;
}

TEST(OpenerScope, DeniedPatternWinsOverAllowed) {
  // The first list allows, the second denies. The wiki address matches both, with "wiki" and
  // "page" filling the stars of the denied pattern, and is refused.
  const UrlScope scope{{"https://*"}, {"https://*.internal/*"}};
  EXPECT_TRUE(scope.allows("https://example.com/"));
  EXPECT_FALSE(scope.allows("https://wiki.internal/page"));
}

TEST(Wildcard, StarMatchesAnyRun) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // A pattern has to cover the whole text: "main" does not match "main2", and "a*b*c" fails on
  // "aXcYb" because the text goes on after its "c". A star may also stand for nothing, as in "ac".
  const Case cases[] = {
      {"a*c", "abbbc", true}, {"a*c", "ac", true},   {"a*c", "abcd", false},   {"*", "", true},
      {"", "", true},         {"", "a", false},      {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXcYb", false},
      {"main", "main", true}, {"main", "main2", false}, {"main", "Main", false},
  };
  for (const Case& c : cases) EXPECT_EQ(wildcard_match(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
}

TEST(Grants, MainWindowMayUseDialogsAndOpenerOnly) {
  // A grant joins an operation to a window label, so the same operation is refused for "other".
  const CapabilitySet set = app_capabilities();
  for (std::string_view operation :
       {host_operation::dialog_open, host_operation::dialog_save, host_operation::dialog_message,
        host_operation::dialog_confirm, host_operation::opener_open_url}) {
    EXPECT_TRUE(is_host_operation(operation)) << operation;
    EXPECT_TRUE(set.allows(operation, "main")) << operation;
    EXPECT_FALSE(set.allows(operation, "other")) << operation;
  }
  // Operations outside the granted ones are refused even to the main window, including another one
  // of the opener plugin.
  EXPECT_FALSE(set.allows("plugin:window|set_title", "main"));
  EXPECT_FALSE(set.allows("plugin:opener|open_path", "main"));
  // The program's commands are no host operations and never checked here.
  EXPECT_FALSE(is_host_operation("get_home_dir"));
  EXPECT_FALSE(is_host_operation("merge_pdfs"));
}

}  // namespace
