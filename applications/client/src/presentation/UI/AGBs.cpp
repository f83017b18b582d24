#include "domainmodel/company/CompanyAccount.h"

#include "presentation/UI/AGBs.h"

#include "ui_AGBs.h"

#include <QCloseEvent>
#include <QStringDecoder>

boost::shared_ptr<AGBs> AGBs::createViewWidgetForCompanyAGBs(QWidget* parent,
                                                             SmartPtr<application::dm::CompanyAccount> account)
{
  return boost::shared_ptr<AGBs>(new AGBs(parent, account));
}

AGBs::AGBs(QWidget* parent, const SmartPtr<application::dm::CompanyAccount>& account) : QDialog(nullptr)
{
  setup(parent, account);
}

AGBs::~AGBs() { delete ui; }

QString AGBs::termsText(const std::string& stored)
{
  const QByteArray bytes(stored.data(), static_cast<qsizetype>(stored.size()));
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString decoded = utf8.decode(bytes);
  if (!utf8.hasError()) return decoded;
  return QString::fromLatin1(bytes);
}

void AGBs::close()
{
  hide();
  Q_EMIT onDialogClosedEvent();
}

void AGBs::triggerCloseEvent() { Q_EMIT onDialogClosedEvent(); }

void AGBs::closeEvent(QCloseEvent* event)
{
  Q_EMIT onDialogClosedEvent();
  QDialog::closeEvent(event);
}

void AGBs::setup(QWidget* parent, const SmartPtr<application::dm::CompanyAccount>& account)
{
  setParent(parent);
  setModal(parent != nullptr);
  // setParent resets the flags; these come after it.
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  setupUI(account);
}

void AGBs::setupUI(const SmartPtr<application::dm::CompanyAccount>& account)
{
  if (ui) return;
  ui = new Ui_AGBs;
  ui->setupUi(this);
  prefillDialogWithSettings(account);
  QObject::connect(ui->close, &QPushButton::released, this, &AGBs::onClose);
}

void AGBs::prefillDialogWithSettings(const SmartPtr<application::dm::CompanyAccount>& account)
{
  ui->agbBrowser->setOpenExternalLinks(true);
  ui->agbBrowser->setHtml(account ? termsText(account->companyAGBs()) : QString());
}

void AGBs::onClose()
{
  hide();
  Q_EMIT onDialogClosedEvent();
}

// Compiled here, after the foundation's signal headers, whose emit the Qt
// keyword of the same name would break.
#include "moc_AGBs.cpp"
