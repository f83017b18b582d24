#pragma once
// GetVerifiedPasswordFromUser: the password prompt that asks again and again
// until the password is right or the user gives up. The caller's verifier
// decides; a wrong password shows the wrong-password text in the same
// prompt with an empty field, any number of times; a right one posts the
// result callback (with the save box's state) to the current thread and
// ends the prompt. "Abbrechen", Escape and resetInstance end it without
// callback.
//
// The object owns itself while its prompt is open. It lets go of itself
// through a posted call, never inside a call of its own or of its dialog.
//
// Thread rule: the Qt main thread (with the program's thread queue).
#include "presentation/UI/ifNRVdialogResponseInput.h"

#include <QPointer>
#include <QString>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <string>

class NRVbasicDialog;
class QWidget;

class GetVerifiedPasswordFromUser : public ifNRVdialogResponseInput {
  Q_OBJECT
public:
  using Verifier = boost::function<bool(const std::string&)>;
  using OnVerified = boost::function<void(bool)>;

  // Shows the prompt (with a save check box when its text is not empty) and
  // returns at once; the result tells whether the prompt still lives.
  static boost::weak_ptr<GetVerifiedPasswordFromUser> createAndShow(QWidget* parent, const QString& title,
                                                                   const QString& text,
                                                                   const QString& saveCheckBoxText,
                                                                   const QString& wrongPasswordText,
                                                                   const Verifier& verifier,
                                                                   const OnVerified& onVerified);
  ~GetVerifiedPasswordFromUser() override;

  void response(bool ok, const QString& text, bool checked) override;
  // Withdraws the prompt: ends its dialog without callback and lets go.
  void resetInstance();

  NRVbasicDialog* dialog() const;

private:
  GetVerifiedPasswordFromUser(const QString& wrongPasswordText, const Verifier& verifier,
                              const OnVerified& onVerified);
  void endDialog();
  void release();

  QPointer<NRVbasicDialog> mDialog;
  QString mWrongPasswordText;
  Verifier mVerifier;
  OnVerified mOnVerified;
  boost::shared_ptr<GetVerifiedPasswordFromUser> mSelf;
};
