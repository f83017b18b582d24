#pragma once
// The steps an SSH network went through, oldest first, as its history keeps
// them (at most the newest 30). Call on the network's owner thread.
#include "transport/SSH_Network.h"

#include <vector>

namespace sl::testing {

inline std::vector<SSH_Network::ConnectState> stepsOf(const SSH_Network& network)
{
  SSH_Network::History history;
  network.getStateHistory(history);
  std::vector<SSH_Network::ConnectState> steps;
  for (const auto& entry : history) steps.push_back(entry.mState);
  return steps;
}

}  // namespace sl::testing
