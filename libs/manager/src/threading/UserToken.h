#pragma once
// hx::UserToken: the identity under which something is done for a user. This
// platform has no impersonation: a token is always empty, and an empty token
// stands for the current user (a file opened with it is opened as the current
// user, and neither impersonation call changes anything). Tokens are shared
// through the program's counted pointer.
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"

namespace hx {

// The platform's token; none exists on this platform.
struct OSSpecficUserToken;

class UserToken;
using UserTokenPtr = SmartPtr<UserToken>;

class UserToken : public smart_ptr::Obj {
public:
  UserToken();
  ~UserToken() override;
  UserToken(const UserToken&) = delete;
  UserToken& operator=(const UserToken&) = delete;

  // Both empty: the current user.
  static UserTokenPtr CurrentUser();
  static UserTokenPtr CredentialUser(const char* user, const char* domain, const char* password);

  // Do nothing and return 0.
  int ImpersonateToken() const;
  static int RevertToSelf();

private:
  // Owned; null on this platform.
  OSSpecficUserToken* mToken = nullptr;
};

}  // namespace hx
