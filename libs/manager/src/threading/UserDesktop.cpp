#include "threading/UserDesktop.h"

#include "threading/LogonSession.h"

namespace hx {

UserDesktop::UserDesktop() = default;
UserDesktop::~UserDesktop() = default;

void UserDesktop::GetCurrentDesktopName(std::string& name) { name = threading::cDefaultDesktop; }

void UserDesktop::GetInputDesktopName(std::string& name) { name = threading::cDefaultDesktop; }

bool UserDesktop::IsInputDesktopSelected() { return true; }

bool UserDesktop::SelectInputDesktop() { return false; }

bool UserDesktop::SelectCurrentDesktop() { return false; }

std::string UserDesktop::getDesktop(int) const { return threading::cDefaultDesktop; }

int UserDesktop::getSession(int) const { return 0; }

bool UserDesktop::equals(const UserDesktop&) const { return false; }

}  // namespace hx
