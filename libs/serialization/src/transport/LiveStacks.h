#pragma once
// sl::LiveStacks: the channel stacks an endpoint factory has built and that
// still exist, by their top layer. A stack enters when it is built and
// leaves when its top layer is destroyed, wherever that happens. When the
// factory's network thread ends, the factory abandons every stack still
// here (TransportLayer::abandon), so that a close or a handshake that can
// no longer finish does not leave a stack holding itself.
//
// Thread rule: any thread; one lock, held only for the entries.
#include "delegate/SmartPtr.h"

#include <mutex>
#include <set>
#include <vector>

namespace sl {

class TransportLayer;

class LiveStacks {
public:
  void add(TransportLayer* top);
  void remove(TransportLayer* top);
  // A counted reference to every stack that is not being destroyed.
  std::vector<SmartPtr<TransportLayer>> takeAll();

private:
  std::mutex mLock;
  std::set<TransportLayer*> mTops;
};

}  // namespace sl
