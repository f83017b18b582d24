#pragma once
// service::block_device::RequestRecord: one proxy waiting for the answer of
// a transaction, with the request id that this proxy knows.
#include <cstdint>

namespace service::block_device {

class ObjectProxyLCI;

struct RequestRecord {
  std::uint64_t mIssuedMs = 0;
  // Null once the requester gave up waiting.
  ObjectProxyLCI* mRequester = nullptr;
  std::int32_t mRequestId = -1;
};

}  // namespace service::block_device
