#pragma once
// Writers of the small fixed SWF tags of a recording. Each appends one whole
// tag to the stream; any thread that owns the stream.
#include <cstdint>

namespace flash {

class SwfStreamInterface;

// FileAttributes (short header 0x1144): first byte f1×0x10 + f2×0x08 +
// f3×0x04 + f4×0x02 + f5 (f1 HasMetadata, f2 ActionScript3, f5 UseNetwork),
// three zero bytes.
void EncodeFileAttributes(SwfStreamInterface& stream, bool f1, bool f2, bool f3, bool f4, bool f5);
// SetBackgroundColor (short header 0x0243): red, green, blue of 0xRRGGBB.
void EncodeBackgroundColor(SwfStreamInterface& stream, std::uint32_t colour);

}  // namespace flash
