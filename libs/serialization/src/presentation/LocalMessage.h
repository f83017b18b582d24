#pragma once
// sl::LocalMessage: a remote object's private timer message: an id and a
// 64-bit parameter, delivered through the object's server. Ids 4097 to 4100
// belong to sl::IExternizable; derived classes use others. Immutable once
// made, so any thread may read it.
#include "delegate/Obj.h"

#include <cstdint>

namespace sl {

class LocalMessage : public hx::smart_ptr::Obj {
public:
  static constexpr std::uint32_t cClientsLeftTimeout = 4097;
  static constexpr std::uint32_t cRetrySubscribe = 4098;
  static constexpr std::uint32_t cEvaluateAutoLifeCycle = 4099;
  static constexpr std::uint32_t cSubscribeTimeout = 4100;

  explicit LocalMessage(std::uint32_t id, std::uint64_t parameter = 0) : mId(id), mParameter(parameter) {}

  std::uint32_t mId;
  std::uint64_t mParameter;
};

}  // namespace sl
