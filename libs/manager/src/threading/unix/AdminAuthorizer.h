#pragma once
// Administrator rights for starting a program as root.
//
// hx::threading::posix::AdminAuthorizer asks for the rights of a request and
// gives an AdminAuthorization while they are granted; the authorization ends
// when the object is destroyed. On Linux a process that runs as root has the
// rights and starts its jobs directly; any other gets them through pkexec,
// which asks the user (with its own dialog, so the request's prompt and icon
// are not shown) when the job starts. Without pkexec there are none.
//
// A test can stand in for the machine: derive, override authorize and
// install the object with setAdminAuthorizer. Safe from any thread; install
// and restore only while no other thread asks.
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
  // As the running process is: root or not, pkexec searched in $PATH.
  AdminAuthorizer();
  // `searchPath`: the folders, separated by ":", in which pkexec is looked
  // for; entries that are not absolute are passed over.
  AdminAuthorizer(bool runsAsRoot, std::string searchPath);
  AdminAuthorizer(const AdminAuthorizer&) = delete;
  AdminAuthorizer& operator=(const AdminAuthorizer&) = delete;
  virtual ~AdminAuthorizer();

  // The authorization, or null when it was refused, cancelled or cannot be had.
  virtual std::unique_ptr<AdminAuthorization> authorize(const AuthorizationRequest& request);

private:
  bool mRunsAsRoot;
  std::string mSearchPath;
};

// The installed authorizer (the real one unless a test installed another).
AdminAuthorizer& adminAuthorizer();
// Installs `authorizer` and returns the previous one; nullptr restores the
// real one. The caller keeps ownership and keeps the object alive while installed.
AdminAuthorizer* setAdminAuthorizer(AdminAuthorizer* authorizer);

}  // namespace hx::threading::posix
