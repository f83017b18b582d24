#include "debug/ControlFlowComment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using hx::debug::gControlFlowComment;
using hx::debug::setControlFlowComment;

TEST(ControlFlowComment, ATextIsCutToItsSlotAndAlwaysTerminated)
{
  const struct {
    std::size_t length;
    std::size_t kept;
  } cases[] = {{0, 0}, {5, 5}, {511, 511}, {512, 511}, {2000, 511}};
  for (const auto& c : cases) {
    std::memset(gControlFlowComment[1], 'z', sizeof gControlFlowComment[1]);
    setControlFlowComment(1, std::string(c.length, 'a'));
    EXPECT_EQ(std::strlen(gControlFlowComment[1]), c.kept) << c.length;
  }
  // The neighbours stay untouched, and a slot outside the area is ignored.
  std::memset(gControlFlowComment[2], 0, sizeof gControlFlowComment[2]);
  setControlFlowComment(hx::debug::cControlFlowCommentSlots, "beyond");
  EXPECT_EQ(gControlFlowComment[2][0], '\0');
  setControlFlowComment(1, "");
}

}  // namespace
