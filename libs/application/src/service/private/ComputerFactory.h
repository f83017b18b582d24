#pragma once
// application::service::ComputerFactory: gives a process this machine's
// server-stored computer record. It looks the record up under the name and
// the secret (the record's lock code) that the configuration holds; when
// the store has no such entry, or the name belongs to another machine, it
// creates a record under a free name, trying candidates until the store
// accepts one, and writes the name and secret that succeeded back into the
// configuration, together with this build's version into the record.
//
// Names: the configured computer name, else the operating system's host
// name. Candidates keep the name's root (the text before a "#"): attempt 0
// the root itself, then root, "#" and 1, 1, 2, 2, 3, 3, 4, 4, then always
// 5 digits, drawn from a generator seeded with the CRC-32 of the MAC
// address, so a machine tries the same names every time.
//
// Secret: the configured one, else ten characters around a "-" from the
// operating system's random source (never from the seeded generator: the
// MAC address is no secret). A new secret is written to the configuration
// with the name before the first attempt, so that a job that ends early
// leaves the machine its lock code.
//
// Errors: a name held under another secret (dl_WrongLockCode), an entry
// that is no computer (sl_UnknownType) and a missing entry
// (hx_DoesNotExists) lead to the next candidate; any other error, and the
// cMaxNameAttempts-th refused creation, end the job with one LogError line
// "stop retryAproveComputerName due to: <error>" and the error callback.
//
// Life cycle as every factory's (FactoryLifeCycle), with the self-hold
// passed in by the caller. Thread rule: the main thread; no lock.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "service/private/FactoryLifeCycle.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace hx {
class razad_rand;
}

namespace application::dm {
class Computer;
}

namespace application::service {

class ComputerFactory : public FactoryLifeCycle {
public:
  // Creations tried before the job gives up with the last refusal.
  static constexpr int cMaxNameAttempts = 100;
  // Five random characters, "-", five random characters.
  static constexpr const char* cSecretPattern = "~~~~~-~~~~~";

  static SmartPtr<ComputerFactory> create(DO_Repository* repository);
  ~ComputerFactory() override;

  // The job: the success callback receives the Computer. `self` becomes the
  // self-hold (the caller's reference to this factory).
  void createOrFindComputer(const Success& success, const Failure& failure, const SmartPtr<ComputerFactory>& self);
  // The candidate name of an attempt (draws from the seeded generator for
  // every attempt above 0).
  std::string suggestName(const std::string& name, int attempt);

private:
  explicit ComputerFactory(DO_Repository* repository);

  void findComputer(const std::string& name, const std::string& secret);
  void onComputerAllocated(const SmartPtr<dm::Computer>& computer, std::string name, std::string secret);
  void onOpenComputerFailed(hx::ErrorID error, std::string name, std::string secret, int attempt);
  void retryAproveComputerName(const std::string& name, const std::string& secret, int attempt);
  void configureComputer(const SmartPtr<dm::Computer>& computer, const std::string& name,
                         const std::string& secret);
  void notifySuccess();
  void stop(hx::ErrorID error);
  hx::razad_rand& computerSpecificRandGen();

  hx::ErrorID mLastError = hx::NoError;
  SmartPtr<dm::Computer> mComputer;
  boost::shared_ptr<hx::razad_rand> mRandGen;
  int mCreations = 0;
};

}  // namespace application::service
