#pragma once
// ChatServerTime: the server's time as the chat widgets compare against it
// (the day of a posting group, the start of an unread counter): the RPC
// service's estimate when the registry has one, else the local clock.
// Main thread.
#include "domainmodel/values/DateTime.h"

namespace service {
class ServiceRepository;
}

class ChatServerTime {
public:
  static application::dm::DateTime now(::service::ServiceRepository* services);
};
