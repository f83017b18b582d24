#pragma once
// AskForConfirmation: puts the questions that supporters address to the
// user logged on at this computer on the screen (above all the consent
// "Zugriffsanfrage") and hands the answer back: 0 agreed ("Ja"), 1 refused
// ("Nein", Escape, or a requester that is not found), 2 no answer within
// the time-out. The logged-on user object calls the callback this object
// hands out; the requester is looked up first (DO_Repository::findUser),
// then a yes/no dialog shows the supporter's avatar and the question, with
// the supporter's display name inserted escaped (the dialog shows rich
// text).
//
// Every request opens a dialog of its own and is answered once. The object
// remembers only the latest dialog and forgets it when any of its dialogs is
// answered; its destruction closes the remembered dialog without answer and
// drops every pending look-up, so no answer comes after it.
//
// The owner (main view or remote-host tray) holds it in a boost::shared_ptr
// and never makes SmartPtrs of it.
//
// Thread rule: the Qt main thread (with the program's thread queue).
// Qt's "emit" macro, defined where a Qt header came first, would rewrite
// the signal headers' names.
#pragma push_macro("emit")
#undef emit
#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "domainmodel/user/User.h"
#include "presentation/applet/DM_AccessTools.h"
#pragma pop_macro("emit")

#include <QPointer>
#include <QString>

#include <boost/function.hpp>

#include <string>

class NRVbasicDialog;
class QWidget;

namespace service {
class ServiceRepository;
}
namespace application::dm {
class Supporter;
class UserIdentity;
}  // namespace application::dm

class AskForConfirmation : public hx::delegate::CallBack,
                           public application::DM_AccessTools,
                           public hx::smart_ptr::Obj {
public:
  using AnswerFunction = boost::function<void(application::dm::User::UserAnswer)>;
  using ConfirmationCallback = boost::function<void(const AnswerFunction&, const application::dm::UserIdentity&,
                                                    const std::string&, const std::string&)>;
  using Callback = boost::function<void()>;

  // How long a question with time-out waits for the user.
  static constexpr unsigned int cTimeoutMs = 30000;
  // The time-out in use (tests shorten it).
  static unsigned int timeoutMs;

  AskForConfirmation(QWidget* parent, application::service::DO_Repository& repository);
  ~AskForConfirmation() override;

  // Calling it runs askForConfirmationWithTimeOut (askForConfirmation) on
  // this object while it lives; afterwards nothing.
  ConfirmationCallback confirmationRequestCallbackWithTimeOut();
  ConfirmationCallback confirmationRequestCallback();

  void askForConfirmationWithTimeOut(const AnswerFunction& answer, const application::dm::UserIdentity& requester,
                                     const std::string& title, const std::string& text);
  void askForConfirmation(const AnswerFunction& answer, const std::string& title, const std::string& text,
                          const application::dm::UserIdentity& requester);

  void createAndShowWithTimeout(QWidget* parent, const SmartPtr<application::dm::Supporter>& supporter,
                                const std::string& title, const std::string& text, const Callback& onYes,
                                const Callback& onNo, const Callback& onTimeout, service::ServiceRepository* services,
                                const QString& avatarStoreUrl);
  void createAndShow(QWidget* parent, const SmartPtr<application::dm::Supporter>& supporter,
                     const std::string& title, const std::string& text, const Callback& onYes, const Callback& onNo,
                     service::ServiceRepository* services, const QString& avatarStoreUrl);

  // The question picture for an invalid e-mail address; "<company>#<e-mail>"
  // for a local administrator; else the e-mail address.
  static QString labelForQuestionBySupporter(const SmartPtr<application::dm::Supporter>& supporter);
  // The text with %1 replaced by the supporter's escaped display name.
  static QString text(const std::string& text, const SmartPtr<application::dm::Supporter>& supporter);

  void foundRequestingUser(const SmartPtr<application::dm::User>& user, const std::string& title,
                           const std::string& text, const AnswerFunction& answer);
  void foundRequestingUserForTimeOut(const SmartPtr<application::dm::User>& user, const std::string& title,
                                     const std::string& text, const AnswerFunction& answer);
  void notFoundRequestingUser(hx::ErrorID error, const AnswerFunction& answer);
  void onButtonEvent(const Callback& callback);

  // The dialog of the latest request; null when none is remembered.
  NRVbasicDialog* rememberedDialog() const;

private:
  void lookUp(const application::dm::UserIdentity& requester,
              const boost::function<void(const SmartPtr<application::dm::User>&)>& found,
              const AnswerFunction& answer);
  void show(const SmartPtr<application::dm::User>& user, const std::string& title, const std::string& text,
            const AnswerFunction& answer, bool withTimeout);
  Callback wrapped(const Callback& callback);

  QWidget* mParent;
  QPointer<NRVbasicDialog> mDialog;
};
