#pragma once
// application::dm::RemoteHostSettings: the settings that every process of
// the remote host shares with the others on the computer: whether remote
// access is allowed, the access and settings passwords, whether the settings
// dialog asks for its password and whether the print key requests support.
//
// They live in the application's system-scope settings file under
// "<root>/Users/Shared/<organisation>/<application>.ini", which the first
// process to open it makes its own: file 0644, folder 0755, rights set on
// the open entry, links and entries of another kind refused. The keys listed
// in cSecretKeys live in an owner-only companion file (0600) beside it, so
// that other accounts never read them. A process of another account reads
// the switches, but its writes are refused: logged through
// notifyAboutFailure and reported to setStringValue's failure callback. A
// store that cannot be read at all (a planted link, a file this account may
// not open) reads every key as its default and reports isReadable() false.
// A secret that cannot be read is logged once and reads as its default.
//
// Every value is kept as text. Thread rule: the thread that made it (the
// main thread); no locks. Several processes use the same files; each write
// is written through at once.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "policies/SingleThreadPolicy.h"

#include <QVariant>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

class SettingsPersister;

namespace service {
class ServiceRepository;
}

namespace application::dm {

class RemoteHostSettings : public hx::smart_ptr::Obj,
                           public hx::delegate::CallBack,
                           public hx::delegate::Observable,
                           private hx::SingleThreadPolicy {
public:
  using Success = boost::function<void(const std::string&)>;
  using Failure = boost::function<void(hx::ErrorID)>;

  // The keys kept in the owner-only companion file.
  static constexpr const char* cSecretKeys[] = {"remotehost/computerAccessPassword",
                                                "remotehost/settingsAccessPassword"};

  // Both give the same store, set up on the calling thread; the service
  // registry is not used.
  static SmartPtr<RemoteHostSettings> createWithIPC_Support(::service::ServiceRepository& services);
  static SmartPtr<RemoteHostSettings> createWithoutIPC_Support();
  ~RemoteHostSettings() override;

  // Nothing to set up: every process writes the files itself.
  void setupIPC(::service::ServiceRepository&) {}

  // The value as text ("true", "5"), written as setStringValue does, then a
  // change notification when the write was taken.
  void setValue(const std::string& key, const QVariant& value);
  // Writes the text through to the file. The success callback (if set) gets
  // "null" at once; a refused or failed write calls notifyAboutFailure and
  // the failure callback (if set) with the reason instead, and changes
  // nothing. No change notification here.
  void setStringValue(const std::string& key, const std::string& text, const Success& success,
                      const Failure& failure);
  bool hasValue(const std::string& key) const;
  // The default when the key is missing or cannot be read.
  std::string valueAsString(const std::string& key, const std::string& defaultValue) const;
  // As QVariant reads the stored text: "true" and numbers other than 0 are
  // true; "false", "0" and the empty text are false.
  bool valueAsBool(const std::string& key, bool defaultValue) const;
  std::string fileName() const;
  // Removes every key (refused and reported like a write for a reader).
  void clear();
  // Takes in what other processes wrote.
  void sync();
  bool canAccessLocalMachineRegistry();
  // Logs "registry access failed due to: " and the error's name.
  void notifyAboutFailure(hx::ErrorID error);

  // Whether the switches could be read (a missing file reads as empty and
  // counts as readable).
  bool isReadable() const { return static_cast<bool>(mStore); }
  // Whether the keys of cSecretKeys can be read here.
  bool canReadSecrets() const { return static_cast<bool>(mSecrets); }
  // Whether this process may change the store.
  bool isWritable() const { return mWritable; }

private:
  RemoteHostSettings();
  void setUp();
  static bool isSecret(const std::string& key);
  // The store holding the key, or empty (a secret nobody may read here is
  // logged once).
  SettingsPersister* storeFor(const std::string& key) const;
  // NoError when the store took the write and has it on disk.
  hx::ErrorID writeThrough(SettingsPersister& store);

  boost::shared_ptr<SettingsPersister> mStore;
  boost::shared_ptr<SettingsPersister> mSecrets;
  std::string mFileName;
  bool mWritable = false;
  mutable bool mSecretsMissingLogged = false;
};

}  // namespace application::dm
