#pragma once
// nsftp::LoginCheck: the one login the helper accepts, the name of the
// effective user with the password the client gave the helper.
//
// takeFromEnvironment() takes the password out of the environment entry
// "DROPBEAR_PASSWORD=": the value is copied, overwritten in place in the
// environment block (so /proc/<pid>/environ no longer shows it) and the entry
// is removed (so no child inherits it). Call it first thing in main, before
// any thread or child exists.
//
// Thread rule: accepts() may be called from any thread; the object does not
// change after construction.
#include <string>
#include <string_view>

namespace nsftp {

class LoginCheck {
public:
  // The environment variable that carries the password.
  static constexpr const char* kPasswordVariable = "DROPBEAR_PASSWORD";

  // No password: every login is refused.
  LoginCheck() = default;
  LoginCheck(std::string user, std::string password);
  ~LoginCheck();
  LoginCheck(const LoginCheck&) = delete;
  LoginCheck& operator=(const LoginCheck&) = delete;

  // The login of the effective user with the password from the environment
  // (absent or empty: every login refused). An effective user without a name
  // in the password database gets no login either.
  static LoginCheck takeFromEnvironment();

  bool hasPassword() const { return !mPassword.empty(); }
  const std::string& user() const { return mUser; }
  // True for the right user with the right password. The password compare
  // takes the same time whatever the given text is.
  bool accepts(std::string_view user, std::string_view password) const;

private:
  void wipe();

  std::string mUser;
  std::string mPassword;
};

}  // namespace nsftp
