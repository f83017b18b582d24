#include "threading/UserToken.h"

namespace hx {

struct OSSpecficUserToken {};

UserToken::UserToken() = default;

UserToken::~UserToken() { delete mToken; }

UserTokenPtr UserToken::CurrentUser() { return UserTokenPtr(); }

UserTokenPtr UserToken::CredentialUser(const char*, const char*, const char*) { return UserTokenPtr(); }

int UserToken::ImpersonateToken() const { return 0; }

int UserToken::RevertToSelf() { return 0; }

}  // namespace hx
