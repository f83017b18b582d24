#pragma once
// Stand-ins around the server connection of the tests: a keep-alive service
// that only records the periods it is given, and (from its own header) the
// observer that counts change notifications. Main thread only.
#include "delegate/CallBack.h"
#include "network/KeepAliveService.h"
#include "support/ChangeCounter.h"

#include <vector>

namespace service::testing {

class RecordingKeepAlive : public service::KeepAliveService {
public:
  // No timer, no echoes.
  void onCreationDone() override { Service::onCreationDone(); }
  void enable(unsigned int periodMs) override { gPeriods.push_back(periodMs); }
  static inline std::vector<unsigned int> gPeriods;
};

}  // namespace service::testing
