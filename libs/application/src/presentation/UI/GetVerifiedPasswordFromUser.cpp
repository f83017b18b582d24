// The framework headers come before Qt's, whose "emit" macro would rewrite
// their signals.
#include "delegate/bind_w_args.h"
#include "threading/Post.h"

#include "presentation/UI/GetVerifiedPasswordFromUser.h"
#include "presentation/UI/NRVbasicDialog.h"

#include <QTimer>

GetVerifiedPasswordFromUser::GetVerifiedPasswordFromUser(const QString& wrongPasswordText, const Verifier& verifier,
                                                         const OnVerified& onVerified)
    : mWrongPasswordText(wrongPasswordText), mVerifier(verifier), mOnVerified(onVerified)
{
}

GetVerifiedPasswordFromUser::~GetVerifiedPasswordFromUser() { endDialog(); }

boost::weak_ptr<GetVerifiedPasswordFromUser> GetVerifiedPasswordFromUser::createAndShow(
    QWidget* parent, const QString& title, const QString& text, const QString& saveCheckBoxText,
    const QString& wrongPasswordText, const Verifier& verifier, const OnVerified& onVerified)
{
  boost::shared_ptr<GetVerifiedPasswordFromUser> prompt(
      new GetVerifiedPasswordFromUser(wrongPasswordText, verifier, onVerified));
  prompt->mSelf = prompt;
  const QString picture = NRVbasicDialog::pixmapLabel(NRVbasicDialog::LabelSecurity);
  NRVbasicDialog* dialog =
      saveCheckBoxText.isEmpty()
          ? NRVbasicDialog::createAndShowInputPassword(prompt.get(), parent, title, picture, text)
          : NRVbasicDialog::createAndShowInputPasswordwSaveCheckBox(prompt.get(), parent, title, picture, text,
                                                                    saveCheckBoxText);
  prompt->mDialog = dialog;
  // Escape ends the dialog without a word to its receiver: its end is the
  // prompt's end.
  GetVerifiedPasswordFromUser* self = prompt.get();
  QObject::connect(dialog, &QObject::destroyed, self, [self] { self->release(); });
  return prompt;
}

void GetVerifiedPasswordFromUser::response(bool ok, const QString& text, bool checked)
{
  if (!ok) {
    endDialog();
    release();
    return;
  }
  if (!mVerifier || !mVerifier(text.toUtf8().toStdString())) {
    NRVbasicDialog::inputPasswordSetNewText(mDialog.data(), mWrongPasswordText);
    return;
  }
  if (mDialog) mDialog->accept();
  hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(mOnVerified, checked)));
  endDialog();
  release();
}

void GetVerifiedPasswordFromUser::resetInstance()
{
  endDialog();
  release();
}

void GetVerifiedPasswordFromUser::endDialog()
{
  if (!mDialog) return;
  NRVbasicDialog* dialog = mDialog.data();
  mDialog.clear();
  dialog->resetInstance();
}

void GetVerifiedPasswordFromUser::release()
{
  if (!mSelf) return;
  boost::shared_ptr<GetVerifiedPasswordFromUser> keep;
  keep.swap(mSelf);
  // The last reference goes in a call of its own, after the dialog's click
  // or destruction that led here has returned.
  const boost::function<void()> letGo = [keep] {};
  if (!hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(letGo))).second)
    QTimer::singleShot(0, [keep] {});
}

NRVbasicDialog* GetVerifiedPasswordFromUser::dialog() const { return mDialog.data(); }
