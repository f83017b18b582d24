#pragma once
// Helpers of the recording tests: byte vectors of lists and files, a stream
// layer whose output the test reads, and the serialization start that gives
// the recorder's worker thread.
#include "lifetime/Serialization.h"
#include "mem/MemoryAtomList.h"
#include "recording/flash/SwfStreamInterface.h"
#include "support/AtomBytes.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace recordingtest {

using Bytes = std::vector<std::uint8_t>;

using service::testing::bytesOf;

inline Bytes fileBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::uint32_t le32(const Bytes& b, std::size_t at)
{
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

inline std::uint16_t le16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

inline Bytes slice(const Bytes& b, std::size_t at, std::size_t n)
{
  return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

// A stream layer that keeps what leaves it, for the test to read.
class CaptureStream : public flash::SwfStreamInterface {
public:
  Bytes bytes() const { return bytesOf(mOutput); }
};

// Starts the serialization library (and so the recorder's worker thread)
// for the test's lifetime.
class SerializationStarted {
public:
  SerializationStarted() { sl::InitializeSerialization(); }
  ~SerializationStarted() { sl::ReleaseSerialization(); }
};

}  // namespace recordingtest
