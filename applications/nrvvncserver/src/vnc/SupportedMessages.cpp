#include "vnc/SupportedMessages.h"

#include "vnc/MonitorListMessage.h"

#include <initializer_list>

namespace nvnc {
namespace {

constexpr std::uint32_t kSupportedMessagesEncoding = 0xFFFE0001u;
constexpr std::uint8_t kFramebufferUpdateType = 0;

void setBits(std::uint8_t* set, std::initializer_list<int> types)
{
  for (int t : types) set[t / 8] = static_cast<std::uint8_t>(set[t / 8] | (1u << (t % 8)));
}

void putU16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

std::vector<std::uint8_t> supportedMessages()
{
  std::vector<std::uint8_t> body(2 * kSupportedMessagesSetSize, 0);
  std::uint8_t* clientToServer = body.data();
  std::uint8_t* serverToClient = body.data() + kSupportedMessagesSetSize;
  // SetPixelFormat, FixColourMapEntries, SetEncodings, FramebufferUpdate-
  // Request, KeyEvent, PointerEvent, ClientCutText, FileTransfer, SetScale,
  // PalmVNCSetScaleFactor, SetDesktopSize: what the library has always
  // announced, kept for the viewers that go by it.
  setBits(clientToServer, {0, 1, 2, 3, 4, 5, 6, 7, 8, 15, 251, kMonitorListRequestType});
  // FramebufferUpdate, SetColourMapEntries, Bell, ServerCutText,
  // ResizeFrameBuffer, PalmVNCReSizeFrameBuffer.
  setBits(serverToClient, {0, 1, 2, 3, 4, 15, kMonitorListType});
  return body;
}

std::vector<std::uint8_t> encodeSupportedMessagesUpdate()
{
  const std::vector<std::uint8_t> body = supportedMessages();
  std::vector<std::uint8_t> out;
  out.reserve(4 + 12 + body.size());
  out.push_back(kFramebufferUpdateType);
  out.push_back(0);
  putU16(out, 1);
  putU16(out, 0);
  putU16(out, 0);
  putU16(out, static_cast<std::uint32_t>(body.size()));
  putU16(out, 0);
  putU16(out, kSupportedMessagesEncoding >> 16);
  putU16(out, kSupportedMessagesEncoding & 0xFFFF);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace nvnc
