#pragma once
// The names of the results and errors of remote file streams (shared with
// the clipboard), the property bits of their events, and the client's mode
// words. Constants only; no state.
#include <cstdint>

namespace service::events {

// Bits of progress, error and read events.
enum EVENT_PROPERTIES : std::uint32_t {
  NO_PROPERTIES = 0,
  FIRST_PIECE = 1,   // the piece replaces what was collected for its block
  LAST_PIECE = 2,    // a read's block is complete; a write's last progress
  LAST_EVENT = 4,    // the last event of its request
  FROM_CACHE = 8,    // answered from a block cache
};

inline constexpr const char* openRdEvent = "open4read";
inline constexpr const char* openWrEvent = "open4write";
inline constexpr const char* openRdWrEvent = "open4readwrite";
inline constexpr const char* closeEvent = "close";
inline constexpr const char* cancelEvent = "cancel";
inline constexpr const char* truncateEvent = "truncate";
inline constexpr const char* ioErrorEvent = "ioError";
inline constexpr const char* outputProgressEvent = "outputProgress";
inline constexpr const char* progressEvent = "progress";
inline constexpr const char* completedEvent = "complete";
inline constexpr const char* ioReadErrorEvent = "ioReadError";
inline constexpr const char* fileListEvent = "directoryListing";
inline constexpr const char* selectEvent = "select";
inline constexpr const char* selectMultipleEvent = "selectMultiple";

}  // namespace service::events

namespace service::block_device {

enum SHARE_PROPERTIES : std::uint32_t {};

namespace StreamMode {
inline constexpr const char* READ = "read";
inline constexpr const char* WRITE = "write";
inline constexpr const char* UPDATE = "update";
inline constexpr const char* APPEND = "append";
}  // namespace StreamMode

}  // namespace service::block_device
