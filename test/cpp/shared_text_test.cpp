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

}  // namespace
}  // namespace korvath::util
