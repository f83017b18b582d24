#include "debug/ControlFlowComment.h"

#include <algorithm>
#include <cstring>

namespace hx::debug {

constinit char gControlFlowComment[cControlFlowCommentSlots][cControlFlowCommentSlotSize] = {};

void setControlFlowComment(std::size_t slot, const std::string& text)
{
  if (slot >= cControlFlowCommentSlots) return;
  const std::size_t length = std::min(text.size(), cControlFlowCommentSlotSize - 1);
  std::memcpy(gControlFlowComment[slot], text.data(), length);
  gControlFlowComment[slot][length] = '\0';
}

}  // namespace hx::debug
