#pragma once
// application::dm::ConsoleUser, "ConsoleUser": the user object of the
// computer's console session (the session that owns screen, keyboard and
// mouse, the login window included), so that the computer and its peers
// can tell who sits at the console. A reduced logged-on user: the ten
// remote functions of every user and nothing more (no questions, no
// hooks), the fixed logon name "Console" on the owned object and on every
// copy, no quit mark. The owned object follows the local computer's
// inquiry membership as the logged-on user does.
//
// Thread rule: the main thread; no locks.
#include "domainmodel/user/UserImpl.h"

#include <string>

namespace application::dm {

class ConsoleUser : public UserImpl {
public:
  static constexpr const char* cTypeName = "ConsoleUser";
  static const char* const cDefaultConsoleUserLogonName;  // "Console"

  ConsoleUser();
  ~ConsoleUser() override;

  std::string getType() const override { return cTypeName; }
  // The implementation's step; on the owned object then the computer UUID
  // and the inquiry membership.
  void onCreationDone() override;
  // Every connection goes, then the implementation's step.
  void onShutdownBegin() override;
  // Always "Console", whatever the record carries.
  std::string logonName() const override { return cDefaultConsoleUserLogonName; }
  virtual void needHelp() {}

  // The session has an active desktop by bit 0 of the operating system's
  // answer (the renewal keeps its own test).
  bool hasActiveDesktop() const;
  SmartPtr<LocalComputerInquiry> boundLocalComputerInquiry() const { return mLocalComputerInquiry; }

protected:
  void bindLocalInquiries();
  void updateInquiryState();

private:
  SmartPtr<LocalComputerInquiry> mLocalComputerInquiry;
};

}  // namespace application::dm
