#pragma once
// application::service::SupporterConfigFactory: decides, after a supporter's
// successful log-in, where the supporter's profile comes from. A server
// description whose role is exactly localAdmin, or no description at all,
// gives the profile kept in the local configuration (account name: the
// supporter's logon path); any other description, combined roles with
// localAdmin among them included, gives the server's read-only profile.
//
// Made for one use like the other factories, but it needs no search and
// answers inside the call. Thread rule: the caller's (the main thread).
#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "policies/SingleThreadPolicy.h"

namespace service {
class SupporterDescriptionValue;
}

namespace application::dm {
class Supporter;
class SupporterConfig;
}  // namespace application::dm

namespace application::service {

class DO_Repository;

class SupporterConfigFactory : public hx::smart_ptr::Obj, public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
  static SmartPtr<SupporterConfigFactory> create(DO_Repository& repository);
  ~SupporterConfigFactory() override;

  SmartPtr<dm::SupporterConfig> createSupporterConfig(
      const SmartPtr<::service::SupporterDescriptionValue>& description, const dm::Supporter& supporter);

private:
  explicit SupporterConfigFactory(DO_Repository& repository) : mRepository(repository) {}

  DO_Repository& mRepository;
};

}  // namespace application::service
