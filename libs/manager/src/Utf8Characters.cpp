#include "Utf8Characters.h"

namespace hx {
namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// How many bytes a character that starts with this lead byte has; 1 for
// ASCII and for bytes no character starts with.
std::size_t sequenceLength(unsigned char lead)
{
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::size_t utf8Length(std::string_view text)
{
  std::size_t count = 0;
  for (const char c : text)
    if (!isContinuation(static_cast<unsigned char>(c))) ++count;
  return count;
}

bool endsInsideUtf8Character(std::string_view text)
{
  // A character has at most four bytes: its lead byte lies within the last
  // four, behind at most three continuation bytes.
  std::size_t back = 0;
  while (back < text.size() && back < 4) {
    const auto c = static_cast<unsigned char>(text[text.size() - 1 - back]);
    if (!isContinuation(c)) return sequenceLength(c) > back + 1;
    ++back;
  }
  return false;
}

}  // namespace hx
