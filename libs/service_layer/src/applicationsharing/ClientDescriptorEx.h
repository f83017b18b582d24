#pragma once
// service::ClientDescriptorEx: what the relay of a shared screen keeps about
// one subscriber: its throughput measurements, speed group, byte credit and
// traffic. Made zeroed except for the channel when the subscriber connects;
// owned by its SharedClientControl. A plain value without a lock: the
// control's rules apply.
#include <cstdint>

namespace service {

struct ClientDescriptorEx {
  explicit ClientDescriptorEx(std::int32_t subscriberChannel) : channel(subscriberChannel) {}

  std::int32_t drainUnits = 0;
  std::int32_t overloadUnits = 0;
  std::int32_t totalUnits = 0;
  // 0 to 4; 0 when the subscriber is added.
  std::int32_t speedGroup = 0;
  // Bytes the subscriber may still receive on the asynchronous path.
  std::int32_t credit = 0;
  std::int32_t bytesSentAtLastMeasurement = 0;
  std::int32_t pendingBytesAtLastMeasurement = 0;
  // The channel id on the remote-object server; also the subscriber's bit
  // in every set of the control.
  std::int32_t channel = 0;
  std::int32_t switchCount = 0;
  std::int32_t bytesSent = 0;
  std::int32_t maxPendingBytes = 0;
};

}  // namespace service
