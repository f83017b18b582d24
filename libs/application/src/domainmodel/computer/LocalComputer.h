#pragma once
// application::dm::LocalComputer, "LocalComputer": this machine's computer
// as a local object. Declared here: the inquiry membership, which the user
// objects follow, and what that membership reads of the machine (its
// computer record and its two local users, each empty until known; the
// change signal fires when one of them changes), the computer name and
// whether file transfers run. LocalComputerImpl implements it.
//
// Thread rule: the main thread.
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class Computer;
class ConsoleUser;
class LocalComputerInquiry;
class LoggedOnUser;

class LocalComputer : public DomainObjectTraits<LocalObject> {
public:
  static constexpr const char* cTypeName = "LocalComputer";
  static constexpr const char* cVersion = "1.0";
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  // The local computer's inquiry membership; may be empty.
  virtual SmartPtr<LocalComputerInquiry> localComputerInquiry() const = 0;
  // This machine's computer record.
  virtual SmartPtr<Computer> computer() const;
  // The logged-on desktop user and the console user.
  virtual SmartPtr<LoggedOnUser> loggedOnUserPtr() const;
  virtual SmartPtr<ConsoleUser> consoleUserPtr() const;
  // The computer name of the record; empty before it is known.
  virtual std::string displayName() const;
  // Whether files pass between this machine and a session partner now (the
  // local SFTP server's transfers); the change signal fires when that
  // changes. The client asks before it closes.
  virtual bool hasActiveFileTransfers() const;
};

}  // namespace application::dm
