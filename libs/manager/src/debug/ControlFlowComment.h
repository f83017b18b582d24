#pragma once
// The foundation's diagnostic text area: a few fixed text slots that code
// fills with what a crash dump or a debugger should show about the process
// (the entry point keeps its command line, without passwords, in slot 0).
// The texts are always terminated; a text longer than a slot is cut.
//
// Writers own their slots; a slot is written by one thread at a time. The
// area is constant-initialised and never destroyed, so it may be written and
// read at any time of the process's life.
#include <cstddef>
#include <string>

namespace hx::debug {

inline constexpr std::size_t cControlFlowCommentSlots = 8;
inline constexpr std::size_t cControlFlowCommentSlotSize = 512;

extern char gControlFlowComment[cControlFlowCommentSlots][cControlFlowCommentSlotSize];

// Copies at most cControlFlowCommentSlotSize - 1 characters of `text` into
// `slot` and terminates it; a slot number outside the area is ignored.
void setControlFlowComment(std::size_t slot, const std::string& text);

}  // namespace hx::debug
