#pragma once
// The monitor-list messages of the RFB extension the program's VNC server
// helper speaks: client message 12 asks for the monitor list (the type byte
// and 3 bytes of padding); server message 5 carries it (type, padding, a
// big-endian unsigned 16-bit count N, then N rectangles of four big-endian
// signed 32-bit values left, top, right, bottom, right and bottom
// exclusive, in framebuffer coordinates).
//
// Thread rule: pure functions; the extension's registration with
// libvncclient is process-wide and done once, on any thread.
#include <cstddef>
#include <cstdint>
#include <vector>

struct _rfbClient;

namespace service {

// One monitor of the list, in host byte order. Values are taken as sent:
// empty and inverted rectangles are the receiver's business.
struct rfbRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool operator==(const rfbRect&) const = default;
};

constexpr std::uint8_t cMonitorListRequestType = 12;
constexpr std::uint8_t cMonitorListMessageType = 5;
constexpr std::size_t cMonitorListHeaderSize = 4;
constexpr std::size_t cMonitorEntrySize = 16;

// The count N of a header's 3 bytes after the type byte.
std::uint16_t monitorCountOf(const std::uint8_t* headerAfterType);
// The `count` entries of `raw` (16 × count bytes) in host order.
std::vector<rfbRect> decodeMonitorEntries(const std::uint8_t* raw, std::size_t count);

// Receives the monitor lists that the extension reads, on the thread that
// handles the server's messages.
class MonitorListReceiver {
public:
  virtual ~MonitorListReceiver() = default;
  virtual void gotRFBMonitorList2(_rfbClient* client, const std::vector<rfbRect>& monitors) = 0;
};

// Registers the extension with libvncclient (once per process), so that
// server message 5 is read and handed to the receiver attached to the
// record; a record without a receiver has its lists read and dropped. A
// list that cannot be read in full ends the connection.
void registerMonitorListExtension();
void attachMonitorListReceiver(_rfbClient* client, MonitorListReceiver* receiver);

// Writes request 12 if the server announced it in its client-to-server set;
// true when nothing was to be sent or the write succeeded. The caller holds
// the record's write lock.
bool SendMonitorListRequest(_rfbClient* client);
bool serverAnnouncesMonitorList(_rfbClient* client);

}  // namespace service
