#pragma once
// application::dm::SupporterConfig: the profile of the logged-in supporter
// as the rest of the client reads it: account name, e-mail, display name,
// phone and role. Two implementations differ in where the values live: the
// server's supporter description (read-only) or the local configuration
// (editable, a local administrator's). It is made directly, never through
// the repository; its change signal tells its holder to read again.
//
// Thread rule: the creating thread (the main thread); no locks.
#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "delegate/Observable.h"
#include "network/SupporterDescriptionValue.h"
#include "policies/SingleThreadPolicy.h"

#include <string>

namespace application::dm {

class SupporterConfig : public hx::smart_ptr::Obj,
                        public hx::SingleThreadPolicy,
                        public hx::delegate::Observable,
                        public hx::delegate::CallBack {
public:
  // Drops every connection before the bases go.
  ~SupporterConfig() override;

  virtual std::string accountName() const = 0;
  virtual std::string email() const = 0;
  // The display name.
  virtual std::string name() const = 0;
  virtual std::string phone() const = 0;
  // Write where the implementation keeps the value; a read-only profile
  // ignores them.
  virtual void email(const std::string& email) const = 0;
  virtual void name(const std::string& name) const = 0;
  virtual void phone(const std::string& phone) const = 0;
  virtual ::service::SupporterRole authRole() const = 0;
  virtual bool isLocalAdmin() const = 0;
};

}  // namespace application::dm
