// The record block on its own: growth across its chunks, the text arena, replaced texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/message_record.h"

namespace korvath::core {
namespace {

// Targeted at the chunk edges: chunk c holds 16 << c records, so indices 15/16, 47/48 and so
// on start new chunks; every record must read back what was built into it, and none may move.
TEST(RecordBlock, RecordsKeepTheirPlaceAndContentAcrossChunks) {
  OwnedMessageBlock block(MessageBlock::try_create());
  constexpr std::uint32_t kCount = 70'000;
  std::vector<const MessageRecord*> addresses;
  for (std::uint32_t i = 0; i < kCount; ++i) {
    ASSERT_EQ(build_record(*block, "key" + std::to_string(i), "value \\u00e9 " + std::to_string(i), true, i, 2 * i),
              BuildFailure::none);
    addresses.push_back(&(*block)[i]);
  }
  ASSERT_EQ(block->size(), kCount);
  for (std::uint32_t i = 0; i < kCount; ++i) {
    const MessageRecord& record = (*block)[i];
    ASSERT_EQ(&record, addresses[i]) << i;
    ASSERT_EQ(record.key.view(), "key" + std::to_string(i));
    ASSERT_EQ(record.value.view(), "value \xC3\xA9 " + std::to_string(i));
    ASSERT_EQ(record.line, i);
    ASSERT_EQ(record.col, 2 * i);
  }
}

TEST(RecordBlock, AMalformedEscapeAddsNothing) {
  OwnedMessageBlock block(MessageBlock::try_create());
  ASSERT_EQ(build_record(*block, "a", "b", false, 1, 7), BuildFailure::none);
  EXPECT_EQ(build_record(*block, "c", "bad \\ud800 alone", true, 1, 17), BuildFailure::malformed_escape);
  ASSERT_EQ(build_record(*block, "e", "f", false, 2, 7), BuildFailure::none);
  ASSERT_EQ(block->size(), 2u);
  EXPECT_EQ((*block)[1].key.view(), "e");
}

TEST(RecordBlock, TextsLargerThanAnArenaChunkAndEmptyOnes) {
  OwnedMessageBlock block(MessageBlock::try_create());
  const std::string large(9 << 20, 'x');
  for (const std::string& value : {std::string(), large, std::string("after"), std::string()}) {
    ASSERT_EQ(build_record(*block, "", value, false, 1, 1), BuildFailure::none);
  }
  EXPECT_EQ((*block)[1].value.size, large.size());
  EXPECT_EQ((*block)[2].value.view(), "after");
  EXPECT_EQ((*block)[3].value.view(), "");
  EXPECT_GE(block->bytes(), large.size());
}

// A setter's text takes a block of its own, freed when it is replaced again or with the block
// (the sanitizer build's leak check sees one that is not); the record keeps its other text.
TEST(RecordBlock, ReplacedTextsHaveBlocksOfTheirOwn) {
  OwnedMessageBlock block(MessageBlock::try_create());
  ASSERT_EQ(build_record(*block, "greeting", "Hello", false, 3, 9), BuildFailure::none);
  MessageRecord& record = (*block)[0];
  const std::size_t before = block->bytes();
  ASSERT_TRUE(block->replace_text(record.value, std::string_view("a\0b", 3)));
  EXPECT_TRUE(record.value.own_block);
  EXPECT_EQ(record.value.view(), std::string_view("a\0b", 3));
  EXPECT_EQ(block->bytes(), before + 3);
  ASSERT_TRUE(block->replace_text(record.value, "longer text"));  // frees the first replacement
  EXPECT_EQ(record.value.view(), "longer text");
  EXPECT_EQ(block->bytes(), before + 11);
  ASSERT_TRUE(block->replace_text(record.key, ""));
  EXPECT_EQ(record.key.view(), "");
  EXPECT_EQ(record.line, 3u);
  EXPECT_EQ(record.col, 9u);
}

// Small parses share a block: their records are appended with texts of the shared block's own.
TEST(RecordBlock, AppendedRecordsCopyTheirTexts) {
  OwnedMessageBlock shared(MessageBlock::try_create());
  ASSERT_EQ(build_record(*shared, "first", "one", false, 1, 2), BuildFailure::none);
  {
    OwnedMessageBlock small(MessageBlock::try_create());
    ASSERT_EQ(build_record(*small, "k", "caf\\u00e9", true, 3, 4), BuildFailure::none);
    ASSERT_EQ(build_record(*small, "", "", false, 5, 6), BuildFailure::none);
    ASSERT_TRUE(small->replace_text((*small)[1].value, "set"));
    ASSERT_TRUE(append_records(*shared, *small));
  }
  ASSERT_EQ(shared->size(), 3u);
  EXPECT_EQ((*shared)[0].key.view(), "first");
  EXPECT_EQ((*shared)[1].key.view(), "k");
  EXPECT_EQ((*shared)[1].value.view(), "caf\xC3\xA9");
  EXPECT_EQ((*shared)[1].line, 3u);
  EXPECT_EQ((*shared)[2].key.view(), "");
  EXPECT_EQ((*shared)[2].value.view(), "set");
  EXPECT_FALSE((*shared)[2].value.own_block);
  EXPECT_EQ((*shared)[2].col, 6u);
}

}  // namespace
}  // namespace korvath::core
