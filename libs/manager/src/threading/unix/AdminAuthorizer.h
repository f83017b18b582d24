#pragma once
// Administrator rights for starting a program as root.
//
// hx::threading::posix::AdminAuthorizer asks for the rights of a request and
// gives an AdminAuthorization while they are granted; the installed instance
// is the Linux layer (LinuxAdminAuthorizer) unless a test replaced it. The
// authorization ends when the object is destroyed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hx::threading::posix {

struct AuthorizationRequest {
  // The rights asked for, each without a value and with flags 0.
  std::vector<std::string> rights;
  // Shown by the system's dialog where it can.
  std::string icon;
  std::string prompt;
  std::uint32_t flags = 0;
};

class AdminAuthorization {
public:
  // `elevator`: the program through which a job gets its rights (for
  // example pkexec); empty when the caller has them already.
  explicit AdminAuthorization(std::string elevator = std::string());
  virtual ~AdminAuthorization();
  AdminAuthorization(const AdminAuthorization&) = delete;
  AdminAuthorization& operator=(const AdminAuthorization&) = delete;

  const std::string& elevator() const { return mElevator; }

private:
  std::string mElevator;
};

class AdminAuthorizer {
public:
  virtual ~AdminAuthorizer();
  // The authorization, or null when it was refused, cancelled or cannot be had.
  virtual std::unique_ptr<AdminAuthorization> authorize(const AuthorizationRequest& request) = 0;

  static AdminAuthorizer& current();
  // Installs `authorizer` (null: the Linux layer again) and returns the one it replaces.
  static std::unique_ptr<AdminAuthorizer> replace(std::unique_ptr<AdminAuthorizer> authorizer);
};

}  // namespace hx::threading::posix
