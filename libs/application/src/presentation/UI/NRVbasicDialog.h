#pragma once
// NRVbasicDialog: the one small dialog window of the client. Every message,
// yes/no question, three-way choice, line of input, password prompt and
// progress window is an instance made by one of the static operations below.
// They build the dialog, wire its buttons, show it without blocking (never a
// nested event loop) and return at once; the answer comes later through one
// callback per answer or a response interface.
//
// A dialog ends in exactly one way: a button, its time-out, Escape, or its
// owner (resetInstance, progressClose, progressSet at the maximum). Ending
// hides it, stops its time-out, drops every delivery still queued for it
// (disconnect_all) and schedules its deletion; after that nothing of it runs.
// The password prompt is the exception: it reports every OK and Cancel to its
// receiver and stays open until the receiver ends it.
//
// With a parent the dialog is application-modal; without one it is modeless
// and stays on top. The title bar has no close button. Links clicked in the
// text open in the browser only for http and https; others are logged and
// ignored (the text may come from a remote supporter).
//
// A picture text that passes the e-mail pattern (an address or an avatar
// object ID) shows a 92 x 92 avatar fetched through the given services;
// otherwise it is a resource path, and a path that does not load shows no
// picture.
//
// Thread rule: the Qt main thread; callbacks run on it inside the click, key
// or time-out handling. The time-out expires on the timer thread and reaches
// the dialog as a queued call.
// Qt's "emit" macro, defined where a Qt header came first, would rewrite
// the signal headers' names.
#pragma push_macro("emit")
#undef emit
#include "delegate/CallBack.h"
#pragma pop_macro("emit")

#include <QDialog>
#include <QDialogButtonBox>
#include <QString>

#include <boost/function.hpp>

class QAbstractButton;
class QCheckBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;
class ifNRVdialogResponse3Button;
class ifNRVdialogResponseInput;
class ifProgressBar;

namespace service {
class ServiceRepository;
}

class NRVbasicDialog : public QDialog, public hx::delegate::CallBack {
  Q_OBJECT
public:
  enum PixmapLabel : int {
    LabelError = 1,
    LabelWarning = 2,
    LabelQuestion = 3,
    LabelSecurity = 4,
    LabelInfo = 5,
  };
  using TimeOutEvent = boost::function<void()>;
  using Callback = boost::function<void()>;

  // The class-wide look, read when a dialog is constructed.
  static QString windowIcon;       // ":/shared/faces.ico"
  static QString backgroundColor;  // "#f7f7f7"
  static QString textFont;         // "Interstate-Light"
  static int fontSize;             // 8, stored and read by nothing

  // The result code of a progress dialog stopped by its own button.
  static constexpr int cProgressStopped = 99;
  // The size of an avatar picture, of a resource picture and of a button.
  static constexpr int cAvatarSize = 92;
  static constexpr int cPictureSize = 64;
  static constexpr int cButtonWidth = 94;
  static constexpr int cButtonHeight = 26;
  static constexpr int cMaximumWidth = 400;

  explicit NRVbasicDialog(QWidget* parent);
  ~NRVbasicDialog() override;

  // "OK"; onClose runs on OK and on Escape. Returns true.
  static bool showInfoDialog(QWidget* parent, PixmapLabel label, const QString& title, const QString& text,
                             const Callback& onClose);
  // "Ja" runs onYes; "Nein" and Escape run onNo.
  static NRVbasicDialog* showYesNoDialog(QWidget* parent, const QString& title, const QString& picture,
                                         const QString& text, const Callback& onYes, const Callback& onNo,
                                         service::ServiceRepository* services, const QString& avatarStoreUrl);
  // As showYesNoDialog; after `timeoutMs` without answer only onTimeout runs.
  static NRVbasicDialog* showYesNoDialog_w_Timeout(QWidget* parent, const QString& title, const QString& picture,
                                                   const QString& text, unsigned int timeoutMs, const Callback& onYes,
                                                   const Callback& onNo, const Callback& onTimeout,
                                                   service::ServiceRepository* services,
                                                   const QString& avatarStoreUrl);
  // "OK" runs onOk with the check box's state; Escape runs onCancel.
  static NRVbasicDialog* showOkDialog_w_Checkbox(QWidget* parent, const QString& title, const QString& picture,
                                                 const QString& text, const QString& checkBoxText,
                                                 const boost::function<void(bool)>& onOk, const Callback& onCancel);
  // Three buttons; onThird also runs on Escape. Returns true.
  static bool threeButton(QWidget* parent, PixmapLabel label, const QString& title, const QString& text,
                          QString first, QString second, QString third, const Callback& onFirst,
                          const Callback& onSecond, const Callback& onThird);
  // The receiver gets 1, 2 or 3; Escape closes without answer. Returns true.
  static bool threeButton(ifNRVdialogResponse3Button* receiver, QWidget* parent, PixmapLabel label, QString title,
                          QString text, QString first, QString second, QString third);
  // "OK" / "Abbrechen" with a field showing `preset`. Returns true.
  static bool input(ifNRVdialogResponseInput* receiver, QWidget* parent, QString title, QString picture,
                    QString text, const QString& preset);
  // A password field; every answer goes to the receiver, which ends the
  // prompt (resetInstance) or asks again (inputPasswordSetNewText).
  static NRVbasicDialog* createAndShowInputPassword(ifNRVdialogResponseInput* receiver, QWidget* parent,
                                                    QString title, QString picture, QString text);
  static NRVbasicDialog* createAndShowInputPasswordwSaveCheckBox(ifNRVdialogResponseInput* receiver,
                                                                 QWidget* parent, QString title, QString picture,
                                                                 QString text, QString checkBoxText);
  // Not yet shown: the owner shows it and feeds it with progressSet.
  // "Abbrechen" and Escape call the receiver's onKiller (or onCancel).
  static NRVbasicDialog* progressCreate(QWidget* parent, QString title, QString picture, QString text,
                                        ifProgressBar* receiver, int maximum);
  static NRVbasicDialog* progressCreate(QWidget* parent, QString title, QString picture, QString text,
                                        const Callback& onCancel, int maximum);
  // Moves the bar; a value at or above the maximum ends the dialog without
  // callback. A null dialog is ignored.
  static void progressSet(NRVbasicDialog* dialog, int value);
  // Ends a progress dialog without callback. A null dialog is ignored.
  static void progressClose(NRVbasicDialog* dialog);
  // The same prompt again with another text and an empty field.
  static void inputPasswordSetNewText(NRVbasicDialog* dialog, const QString& text);
  // The resource path of a picture kind; empty for any other value.
  static QString pixmapLabel(PixmapLabel label);
  // A new dialog with the base look and no content.
  static NRVbasicDialog* createInstance(QWidget* parent);
  // Replaces the class-wide look for dialogs constructed afterwards.
  static void configureBasicSettings(const QString& icon, const QString& colour, const QString& family, int size);

  // Ends the dialog without any callback.
  void resetInstance();
  // Arms the time-out, counted from this call; stopTimer stops it.
  void setTimeout(unsigned int ms, const TimeOutEvent& onTimeout);
  void stopTimer();

  // Building blocks of the variants.
  void createDialogStructure(const QString& title, const QString& picture, service::ServiceRepository* services,
                             const QString& avatarStoreUrl);
  void addLabel(QLayout* layout, const QString& picture, service::ServiceRepository* services,
                const QString& avatarStoreUrl);
  void addCheckbox(const QString& text);
  void addDefaultButtonHandler();
  static bool buttonRoleIs(QAbstractButton* button, QDialogButtonBox::ButtonRole role);

  // The parts, for the owners and for tests; null until a variant made them.
  QDialogButtonBox* buttonBox() const { return mButtonBox; }
  QLabel* textLine() const { return mTextLine; }
  QLabel* pictureLabel() const { return mPictureLabel; }
  QLineEdit* lineEdit() const { return mLineEdit; }
  QProgressBar* progressBar() const { return mProgressBar; }
  QCheckBox* checkBox() const { return mCheckBox; }
  bool timeOutRunning() const { return mTimeOutId != -1; }

public Q_SLOTS:
  void stopProgressBar(bool checked);
  void responseInput(QAbstractButton* btn);
  void responseInputPassword(QAbstractButton* btn);
  void responseThreeButtons(QAbstractButton* btn);
  void onUserResponse(QAbstractButton* btn);
  void reject() override;

private:
  enum class ButtonStyle { Primary, Secondary };

  // A new dialog with its structure, picture and text line.
  static NRVbasicDialog* build(QWidget* parent, const QString& title, const QString& picture,
                               service::ServiceRepository* services, const QString& avatarStoreUrl,
                               const QString& text);

  void createFieldText(const QString& text);
  void createInputField(bool password, const QString& preset);
  void createProgressBar(int maximum);
  QPushButton* addButton(const QString& text, QDialogButtonBox::ButtonRole role, ButtonStyle style,
                         bool isDefault);
  void addThreeButtons(const QString& first, const QString& second, const QString& third);
  void onTimeOut();
  void onLinkActivated(const QString& link);
  // Hides the dialog, stops its time-out, drops what is queued for it and
  // schedules its deletion.
  void finish();
  bool checkState() const;
  void showNow();

  QFormLayout* mFormLayout = nullptr;
  QHBoxLayout* mRowLayout = nullptr;
  QVBoxLayout* mColumnLayout = nullptr;
  QDialogButtonBox* mButtonBox = nullptr;
  QWidget* mSeparator = nullptr;
  QLabel* mTextLine = nullptr;
  QLabel* mPictureLabel = nullptr;
  QLineEdit* mLineEdit = nullptr;
  QProgressBar* mProgressBar = nullptr;
  QCheckBox* mCheckBox = nullptr;

  ifProgressBar* mProgressReceiver = nullptr;
  ifNRVdialogResponseInput* mInputReceiver = nullptr;
  ifNRVdialogResponse3Button* mThreeButtonReceiver = nullptr;

  Callback mOnYes;
  Callback mOnNo;
  Callback mOnOk;
  boost::function<void(bool)> mOnOkWithState;
  Callback mOnCancel;
  TimeOutEvent mOnTimeout;

  long mTimeOutId = -1;
  bool mFinished = false;
};
