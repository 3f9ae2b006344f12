#include "util/shared_text.h"

#include <gtest/gtest.h>

namespace korvath::util {
namespace {

TEST(SharedText, CopiesBytesAndCountsHandles) {
  SharedText text = SharedText::copy_of(std::string_view("a\0b", 3));
  EXPECT_EQ(text.view(), std::string_view("a\0b", 3));
  EXPECT_EQ(text.use_count(), 1u);
  {
    SharedText second = text;
    EXPECT_TRUE(second.shares_block_with(text));
    EXPECT_EQ(text.use_count(), 2u);
  }
  EXPECT_EQ(text.use_count(), 1u);
  SharedText moved = std::move(text);
  EXPECT_EQ(moved.use_count(), 1u);
  EXPECT_EQ(text.use_count(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from text is empty
  moved.release();
  EXPECT_TRUE(moved.empty());
}

TEST(SharedText, EmptyTextHasABlockOfItsOwn) {
  SharedText text = SharedText::copy_of("");
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(text.use_count(), 1u);
}

// Assignment must release the handle it overwrites, or the old block leaks or is freed early.
TEST(SharedText, AssignmentReleasesTheOverwrittenHandle) {
  SharedText first = SharedText::copy_of("first");
  SharedText second = SharedText::copy_of("second");
  SharedText holder = first;
  EXPECT_EQ(first.use_count(), 2u);
  holder = second;
  EXPECT_EQ(first.use_count(), 1u);
  EXPECT_EQ(second.use_count(), 2u);
  const SharedText& same = holder;
  holder = same;  // self-assignment keeps the count
  EXPECT_EQ(second.use_count(), 2u);
  holder = SharedText();
  EXPECT_EQ(second.use_count(), 1u);
  EXPECT_EQ(holder.use_count(), 0u);
}

// Two blocks of one allocation: each counts its own handles and shares nothing with the other,
// and the allocation must outlive whichever goes first (AddressSanitizer builds see a read of
// freed bytes or a leak).
TEST(SharedText, PairOfBlocksLivesUntilTheLastHandleOfEither) {
  for (const bool first_goes_first : {true, false}) {
    for (const std::string_view first_bytes : {std::string_view(""), std::string_view("k"), std::string_view("key.8byte")}) {
      SCOPED_TRACE(testing::Message() << "first " << testing::PrintToString(first_bytes) << (first_goes_first ? ", released first" : ", released last"));
      SharedText first;
      SharedText second;
      SharedText::copy_pair_of(first_bytes, "second", first, second);
      EXPECT_EQ(first.view(), first_bytes);
      EXPECT_EQ(second.view(), "second");
      EXPECT_FALSE(first.shares_block_with(second));
      SharedText second_again = second;
      EXPECT_EQ(first.use_count(), 1u);
      EXPECT_EQ(second.use_count(), 2u);
      if (first_goes_first) {
        first.release();
        second.release();
        EXPECT_EQ(second_again.view(), "second");
        second_again.release();
      } else {
        second.release();
        second_again.release();
        EXPECT_EQ(first.view(), first_bytes);
        first.release();
      }
    }
  }
}

}  // namespace
}  // namespace korvath::util
