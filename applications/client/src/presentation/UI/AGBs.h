#pragma once
// AGBs: the dialog that shows a company's terms of use as rich text with
// one "OK" button. It asks nothing: "OK", close() and the window's close
// button each end it and emit onDialogClosedEvent once. Modal when it has a
// parent; a tool window that stays on top. Links open in the system's
// browser, never inside the dialog. The text is read once, at set-up: UTF-8
// when it is valid UTF-8, else Latin-1 (the default terms are stored as
// ISO 8859-1). Main thread only.
#pragma push_macro("emit")
#undef emit
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#pragma pop_macro("emit")

#include <QDialog>
#include <QString>

#include <boost/shared_ptr.hpp>

#include <string>

class Ui_AGBs;

namespace application::dm {
class CompanyAccount;
}

class AGBs : public QDialog, public hx::delegate::CallBack {
  Q_OBJECT

public:
  static boost::shared_ptr<AGBs> createViewWidgetForCompanyAGBs(QWidget* parent,
                                                                SmartPtr<application::dm::CompanyAccount> account);

  AGBs(QWidget* parent, const SmartPtr<application::dm::CompanyAccount>& account);
  ~AGBs() override;

  // The stored terms as text: UTF-8 when valid, else Latin-1.
  static QString termsText(const std::string& stored);

  void show() { QDialog::show(); }
  void hide() { QDialog::hide(); }
  bool isVisible() const { return QDialog::isVisible(); }
  // Hides the dialog and emits onDialogClosedEvent.
  void close();
  // Emits onDialogClosedEvent and changes nothing else.
  void triggerCloseEvent();

Q_SIGNALS:
  void onDialogClosedEvent();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void setup(QWidget* parent, const SmartPtr<application::dm::CompanyAccount>& account);
  void setupUI(const SmartPtr<application::dm::CompanyAccount>& account);
  void prefillDialogWithSettings(const SmartPtr<application::dm::CompanyAccount>& account);
  void onClose();

  Ui_AGBs* ui = nullptr;
};
