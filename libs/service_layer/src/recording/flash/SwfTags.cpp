#include "recording/flash/SwfTags.h"

#include "recording/flash/SwfStreamInterface.h"

namespace flash {

void EncodeFileAttributes(SwfStreamInterface& stream, bool f1, bool f2, bool f3, bool f4, bool f5)
{
  const unsigned flags = (f1 ? 0x10u : 0u) | (f2 ? 0x08u : 0u) | (f3 ? 0x04u : 0u) | (f4 ? 0x02u : 0u) | (f5 ? 1u : 0u);
  const unsigned char tag[6] = {0x44, 0x11, static_cast<unsigned char>(flags), 0, 0, 0};
  stream.AppendContent(tag, sizeof tag);
}

void EncodeBackgroundColor(SwfStreamInterface& stream, std::uint32_t colour)
{
  const unsigned char tag[5] = {0x43, 0x02, static_cast<unsigned char>((colour >> 16) & 0xFF),
                                static_cast<unsigned char>((colour >> 8) & 0xFF), static_cast<unsigned char>(colour & 0xFF)};
  stream.AppendContent(tag, sizeof tag);
}

}  // namespace flash
