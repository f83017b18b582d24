#pragma once
// application::dm::ResourceCallerCheck: who may make a log-on session
// resource act on this computer (start programs, reboot, log off, resolve
// paths). A caller is named by the endpoint name the server vouched for.
//
// Entitled are: this process itself; the home of the owner or of the
// current controller of an open session of the local computer's current
// inquiry whose presenter is a user of this process; and, in a process of
// the remote host while remote access is allowed, the home of a logged-in
// supporter of the company this remote host is registered at. Anything
// else, an empty name included, is refused.
//
// Thread rule: the resource's thread; it reads the model and keeps nothing.
#include <string>

namespace application::dm {

class DistributedDO;

class ResourceCallerCheck {
public:
  explicit ResourceCallerCheck(const DistributedDO& resource) : mResource(resource) {}

  bool entitled(const std::string& caller) const;

private:
  bool isSessionActor(const std::string& caller, const std::string& ownHome) const;
  bool isCompanySupporter(const std::string& caller) const;

  const DistributedDO& mResource;
};

}  // namespace application::dm
