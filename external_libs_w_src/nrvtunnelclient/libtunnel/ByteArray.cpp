#include "ByteArray.h"

#include <ostream>

namespace tx {

bool ByteArray::printable() const
{
  const std::size_t n = size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>((*this)[i]);
    if (c >= 0x20 || c == 0x09 || c == 0x0A || c == 0x0D)
      continue;
    if (c == 0x00 && i + 1 == n)
      continue;
    return false;
  }
  return true;
}

void ByteArray::l_truncate(unsigned n)
{
  erase(begin(), begin() + n);
}

std::string toString(const ByteArray& bytes)
{
  std::string text;
  for (char c : bytes) {
    const signed char s = static_cast<signed char>(c);
    if (s < 0x20)  // bytes above 0x7F are negative here
      break;
    text += c;
  }
  return text;
}

std::ostream& operator<<(std::ostream& os, const ByteArray& bytes)
{
  constexpr std::size_t cShownBytes = 256;
  os << "ByteArray [size: " << bytes.size() << "] ";
  const std::size_t shown = bytes.size() < cShownBytes ? bytes.size() : cShownBytes;
  for (std::size_t i = 0; i < shown; ++i) {
    const signed char c = static_cast<signed char>(bytes[i]);
    if (c >= 0x20) {
      os << static_cast<char>(c);
    } else if (c == '\t') {
      os << "<tab>";
    } else if (c == '\r') {
      // dropped
    } else if (c == '\n') {
      os << std::endl;
    } else {
      os << "[BNR...]";
      return os;
    }
  }
  if (bytes.size() > cShownBytes)
    os << "...";
  return os;
}

}  // namespace tx
