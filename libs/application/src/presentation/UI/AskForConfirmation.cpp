// The framework headers come before Qt's, whose "emit" macro would rewrite
// their signals.
#include "StringUtils.h"
#include "delegate/ReceiverWatch.h"
#include "delegate/bind_w_args.h"
#include "domainmodel/DO_Binder.h"
#include "domainmodel/company/CompanyAccountNameIdentity.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/UserIdentity.h"
#include "service/DO_Repository.h"
#include "threading/Post.h"
#include "UiTools/TextSnippets.h"

#include "presentation/UI/AskForConfirmation.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/NRVbasicDialog.h"
#include "presentation/UI/WebLinks.h"

#include <memory>

using application::dm::Supporter;
using application::dm::User;
using application::dm::UserIdentity;

unsigned int AskForConfirmation::timeoutMs = AskForConfirmation::cTimeoutMs;

namespace {

// The display name as the question shows it: escaped, since the dialog
// reads its text as rich text.
QString escapedName(const std::string& name)
{
  std::string escaped;
  std::makeStringXMLConform(escaped, name);
  return QString::fromStdString(escaped);
}

QString questionText(const std::string& text, const std::string& name)
{
  return QString::fromStdString(text).arg(escapedName(name));
}

}  // namespace

AskForConfirmation::AskForConfirmation(QWidget* parent, application::service::DO_Repository& repository)
    : application::DM_AccessTools(&repository), mParent(parent)
{
}

AskForConfirmation::~AskForConfirmation()
{
  disconnect_all();
  if (NRVbasicDialog* dialog = mDialog.data()) {
    mDialog.clear();
    dialog->resetInstance();
  }
}

NRVbasicDialog* AskForConfirmation::rememberedDialog() const { return mDialog.data(); }

AskForConfirmation::ConfirmationCallback AskForConfirmation::confirmationRequestCallbackWithTimeOut()
{
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  AskForConfirmation* self = this;
  return [watch, self](const AnswerFunction& answer, const UserIdentity& requester, const std::string& title,
                       const std::string& text) {
    if (watch->isLive()) self->askForConfirmationWithTimeOut(answer, requester, title, text);
  };
}

AskForConfirmation::ConfirmationCallback AskForConfirmation::confirmationRequestCallback()
{
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  AskForConfirmation* self = this;
  return [watch, self](const AnswerFunction& answer, const UserIdentity& requester, const std::string& title,
                       const std::string& text) {
    if (watch->isLive()) self->askForConfirmation(answer, title, text, requester);
  };
}

void AskForConfirmation::lookUp(const UserIdentity& requester,
                                const boost::function<void(const SmartPtr<User>&)>& found,
                                const AnswerFunction& answer)
{
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  AskForConfirmation* self = this;
  const application::service::DO_Repository::UserFound onFound = [watch, found](const SmartPtr<User>& user) {
    if (watch->isLive()) found(user);
  };
  const boost::function<void(hx::ErrorID)> onFailed = [watch, self, answer](hx::ErrorID error) {
    if (watch->isLive()) self->notFoundRequestingUser(error, answer);
  };
  objects()->findUser(requester, onFound, application::dm::DO_Binder::bindLogError(requester, "findUser", onFailed));
}

void AskForConfirmation::askForConfirmationWithTimeOut(const AnswerFunction& answer, const UserIdentity& requester,
                                                       const std::string& title, const std::string& text)
{
  AskForConfirmation* self = this;
  lookUp(
      requester,
      [self, title, text, answer](const SmartPtr<User>& user) {
        self->foundRequestingUserForTimeOut(user, title, text, answer);
      },
      answer);
}

void AskForConfirmation::askForConfirmation(const AnswerFunction& answer, const std::string& title,
                                            const std::string& text, const UserIdentity& requester)
{
  AskForConfirmation* self = this;
  lookUp(
      requester,
      [self, title, text, answer](const SmartPtr<User>& user) { self->foundRequestingUser(user, title, text, answer); },
      answer);
}

void AskForConfirmation::foundRequestingUserForTimeOut(const SmartPtr<User>& user, const std::string& title,
                                                       const std::string& text, const AnswerFunction& answer)
{
  show(user, title, text, answer, true);
}

void AskForConfirmation::foundRequestingUser(const SmartPtr<User>& user, const std::string& title,
                                             const std::string& text, const AnswerFunction& answer)
{
  show(user, title, text, answer, false);
}

void AskForConfirmation::show(const SmartPtr<User>& user, const std::string& title, const std::string& text,
                              const AnswerFunction& answer, bool withTimeout)
{
  const Callback yes = [answer] {
    if (answer) answer(User::AnswerAgreed);
  };
  const Callback no = [answer] {
    if (answer) answer(User::AnswerRefused);
  };
  const Callback late = [answer] {
    if (answer) answer(User::AnswerNotInTime);
  };
  ::service::ServiceRepository* registry = services();
  const QString store = registry != nullptr ? getS3BucketUrl(*registry) : QString();
  const SmartPtr<Supporter> supporter(dynamic_cast<Supporter*>(user.get()));
  if (!supporter) {
    // Another kind of user: its name, and the question picture.
    const std::string name = user ? user->displayName() : std::string();
    const QString picture = NRVbasicDialog::pixmapLabel(NRVbasicDialog::LabelQuestion);
    const QString question = questionText(text, name);
    mDialog = withTimeout ? NRVbasicDialog::showYesNoDialog_w_Timeout(mParent, QString::fromStdString(title), picture,
                                                                      question, timeoutMs, wrapped(yes), wrapped(no),
                                                                      wrapped(late), registry, store)
                          : NRVbasicDialog::showYesNoDialog(mParent, QString::fromStdString(title), picture, question,
                                                            wrapped(yes), wrapped(no), registry, store);
    return;
  }
  if (withTimeout) {
    createAndShowWithTimeout(mParent, supporter, title, text, yes, no, late, registry, store);
  } else {
    createAndShow(mParent, supporter, title, text, yes, no, registry, store);
  }
}

void AskForConfirmation::createAndShowWithTimeout(QWidget* parent, const SmartPtr<Supporter>& supporter,
                                                  const std::string& title, const std::string& text,
                                                  const Callback& onYes, const Callback& onNo,
                                                  const Callback& onTimeout, service::ServiceRepository* services,
                                                  const QString& avatarStoreUrl)
{
  mDialog = NRVbasicDialog::showYesNoDialog_w_Timeout(
      parent, QString::fromStdString(title), labelForQuestionBySupporter(supporter), this->text(text, supporter),
      timeoutMs, wrapped(onYes), wrapped(onNo), wrapped(onTimeout), services, avatarStoreUrl);
}

void AskForConfirmation::createAndShow(QWidget* parent, const SmartPtr<Supporter>& supporter,
                                       const std::string& title, const std::string& text, const Callback& onYes,
                                       const Callback& onNo, service::ServiceRepository* services,
                                       const QString& avatarStoreUrl)
{
  mDialog = NRVbasicDialog::showYesNoDialog(parent, QString::fromStdString(title),
                                            labelForQuestionBySupporter(supporter), this->text(text, supporter),
                                            wrapped(onYes), wrapped(onNo), services, avatarStoreUrl);
}

QString AskForConfirmation::labelForQuestionBySupporter(const SmartPtr<Supporter>& supporter)
{
  const QString email = supporter ? QString::fromStdString(supporter->email()) : QString();
  if (!tools::isEmailAddress(email)) return NRVbasicDialog::pixmapLabel(NRVbasicDialog::LabelQuestion);
  if ((supporter->supporterRole() & 1) != 0)
    return QString::fromStdString(Label_w_Gravatar::createAvatarObjectID(
        supporter->companyAccountNameIdentity().name(), supporter->email()));
  return email;
}

QString AskForConfirmation::text(const std::string& text, const SmartPtr<Supporter>& supporter)
{
  return questionText(text, supporter ? supporter->displayName() : std::string());
}

void AskForConfirmation::notFoundRequestingUser(hx::ErrorID, const AnswerFunction& answer)
{
  // The refusal comes after the failure reply has returned, and only while
  // this object lives.
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  const boost::function<void()> refuse = [watch, answer] {
    if (watch->isLive() && answer) answer(User::AnswerRefused);
  };
  hx::threading::post2thread(getThreadInfo(),
                             SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(refuse)));
}

AskForConfirmation::Callback AskForConfirmation::wrapped(const Callback& callback)
{
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  AskForConfirmation* self = this;
  return [watch, self, callback] {
    if (watch->isLive()) {
      self->onButtonEvent(callback);
    } else if (callback) {
      callback();
    }
  };
}

void AskForConfirmation::onButtonEvent(const Callback& callback)
{
  mDialog.clear();
  if (callback) callback();
}
