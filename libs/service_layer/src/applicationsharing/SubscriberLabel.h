#pragma once
// The label that reaches the one subscriber a state message is written for:
// the message's destination without its path and method, so that events
// sent after the state go to that subscriber's object alone. No destination
// gives the default label.
#include "presentation/AddressLabel.h"

namespace service {

inline sl::AddressLabel subscriberOf(const sl::AddressLabel* destination)
{
  sl::AddressLabel label;
  if (destination != nullptr) label = *destination;
  label.mPath.clear();
  label.mMethod.clear();
  return label;
}

}  // namespace service
