/*
 * Checks how a long reply is kept, fetched in parts by id and index, and forgotten, either once
 * its last part is taken or when later unread replies push it out.
 */
#include <gtest/gtest.h>

#include <string>

#include "lib/host/reply_channel.h"
#include "lib/json.h"

namespace zarvo::host {
namespace {

Json handle_of(const std::string& text) { return Json::parse(text); }

TEST(PartedReplies, PartsJoinToTheTextAndNeverSplitALetter) {
  PartedReplies parts;
  std::string text;
  while (text.size() < 3 * reply_part_bytes + reply_part_bytes / 2) text += "ab😀ệ✓";
  const Json handle = handle_of(parts.keep(text));
  const std::string id = handle["parts"];
  const std::size_t count = handle["count"];
  // The text is about three and a half parts long: three full parts and a fourth about half full.
  ASSERT_EQ(count, 4u);
  std::string joined;
  for (std::size_t index = 0; index < count; ++index) {
    const auto part = parts.take(id, index);
    ASSERT_TRUE(part) << index;
    // A UTF-8 letter has at most four bytes, so finishing one that crosses the limit adds at most
    // three.
    EXPECT_LE(part->size(), reply_part_bytes + 3);
    // No part begins with a continuation byte.
    EXPECT_NE(static_cast<unsigned char>(part->front()) & 0xC0, 0x80) << index;
    joined += *part;
  }
  EXPECT_EQ(joined, text);
  EXPECT_EQ(parts.waiting(), 0u) << "the reply is dropped with its last part";
  EXPECT_FALSE(parts.take(id, 0));
}

TEST(PartedReplies, UnknownPartsAndTheOldestLeftBehindAreGone) {
  PartedReplies parts;
  const std::string first = handle_of(parts.keep(std::string(2 * reply_part_bytes, 'x')))["parts"];
  EXPECT_FALSE(parts.take(first, 2));
  EXPECT_FALSE(parts.take("no such reply", 0));
  // With `first` still kept, this makes one reply more than the limit.
  for (std::size_t i = 0; i < PartedReplies::kept_at_most; ++i) parts.keep(std::string(reply_part_bytes + 1, 'y'));
  EXPECT_EQ(parts.waiting(), PartedReplies::kept_at_most);
  EXPECT_FALSE(parts.take(first, 0)) << "a reply the page never fetched is dropped first";
}

}  // namespace
}  // namespace zarvo::host
