#pragma once
// sl::JsonBinary: the text form of a binary block inside JSON: one complete
// zlib stream (level 1, window bits 14, memory level 7) in Base64 with "="
// padding, a line feed after every 72 characters and one at the end. An
// empty block is the empty text.
//
// Uses the calling thread's own compression state, so calls on different
// threads share no zlib stream; otherwise stateless.
#include <cstdint>
#include <string>

namespace hx::mem {
class MemoryAtomList;
}

namespace sl {

class JsonBinary {
public:
  // The most bytes a binary value may inflate to; received texts are small
  // and a peer must not make a few kilobytes grow without bound.
  static constexpr std::uint32_t kMaxInflatedSize = 64u << 20;

  // The text of the block; the block itself is not changed. Throws
  // sl::JsonError when zlib cannot deflate.
  static std::string encode(const hx::mem::MemoryAtomList& block);
  // The block of a text. Characters outside the Base64 alphabet are
  // skipped. Throws sl::JsonDecodeError when the decoded bytes are no
  // complete zlib stream (corrupt, cut short) or would inflate past
  // `maxInflated`; bytes after a complete stream are logged and dropped.
  static hx::mem::MemoryAtomList decode(const std::string& text, std::uint32_t maxInflated = kMaxInflatedSize);
};

}  // namespace sl
