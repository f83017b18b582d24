#pragma once
// tx::ByteArray: the byte buffer of the tunnel client. Wherever it crosses an
// interface it travels as a shared pointer, so that it stays alive until the
// last asynchronous operation on it has completed. Not thread-safe.
#include <boost/shared_ptr.hpp>

#include <iosfwd>
#include <string>
#include <vector>

namespace tx {

class ByteArray : public std::vector<char> {
public:
  ByteArray() = default;
  ByteArray(std::size_t length, char fill) : std::vector<char>(length, fill) {}

  // True when every byte is a tab, line feed, carriage return or at least
  // 0x20 (0x80..0xFF included); a single 0x00 is accepted as the last byte.
  bool printable() const;
  // Removes the first n bytes; the caller guarantees n <= size().
  void l_truncate(unsigned n);
};

using ByteArrayPtr = boost::shared_ptr<ByteArray>;

// The bytes up to the first one outside 0x20..0x7F.
std::string toString(const ByteArray& bytes);

// "ByteArray [size: <n>] " and at most 256 bytes in readable form; stops with
// "[BNR...]" at the first byte that is not text, else ends with "..." when
// bytes were left out.
std::ostream& operator<<(std::ostream& os, const ByteArray& bytes);

}  // namespace tx
