// The framework headers come before Qt's, whose "emit" macro would rewrite
// their names.
#include "domainmodel/Configuration.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "service/DO_Repository.h"

#include "presentation/UI/SingleEndView.h"

#include "presentation/UI/CompanyHeader.h"
#include "presentation/UI/EndScreenView.h"
#include "presentation/UI/WebLinks.h"
#include "ui_SingleEndView.h"

#include "UiTools/StyleSheets.h"

#include <QCloseEvent>
#include <QCoreApplication>

namespace {

QString translatedSingleEndView(const char* text) { return QCoreApplication::translate("SingleEndView", text); }

}  // namespace

SingleEndView::SingleEndView(application::service::DO_Repository& repository, application::EventBus& bus,
                             SmartPtr<application::dm::InquiryAbstractValue> const& summary,
                             std::string const& geometryName, boost::function<void()> const& onClose)
    : QDialog(nullptr, Qt::Window),
      application::DM_AccessTools(&repository),
      application::EventBusEndpoint(bus, cEventHistory),
      mConfig(repository.instance<application::dm::Configuration>()),
      mSummary(summary),
      mGeometryName(geometryName)
{
  setupUI(onClose);
  restoreGeometryFromConfiguration();
}

SingleEndView::~SingleEndView()
{
  disconnect_all();
  delete ui;
}

QDateTime SingleEndView::shownMoment(const application::dm::InquiryAbstractValue& summary)
{
  const application::dm::DateTime& moment =
      summary.lastSessionEndTime.empty() ? summary.creationTime : summary.lastSessionEndTime;
  return QDateTime::fromMSecsSinceEpoch(moment.totalMs()).toLocalTime();
}

void SingleEndView::setupUI(const boost::function<void()>& onClose)
{
  ui = new Ui_SingleEndView;
  ui->setupUi(this);
  ui->labelVersion->setText(CompanyHeader::versionText(*objects()));
  ui->labelProductName->setText(QString::fromLatin1(CompanyHeader::cProductLine));
  setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setAttribute(Qt::WA_MacAlwaysShowToolWindow);

  auto* endScreen = new EndScreenView(*objects(), *eventBus(), mSummary, onClose);
  // The end screen wants 474 pixels where 466 are left; its chat and
  // history area gives up the difference, so header, bar and footer stay
  // whole.
  endScreen->setMinimumHeight(cHeight - cFrameHeight);
  endScreen->setMaximumHeight(cHeight - cFrameHeight);
  ui->MainStackedWidget->addWidget(endScreen);
  ui->MainStackedWidget->setCurrentWidget(endScreen);

  QObject::connect(ui->pushButtonHelp, &QPushButton::clicked, this, [this] {
    if (::service::ServiceRepository* registry = services()) openJumplink(tools::manual, *registry);
  });

  if (mSummary) {
    const QDateTime moment = shownMoment(*mSummary);
    ui->labelInformation->setText(translatedSingleEndView("Zusammenfassung vom %0 %1")
                                      .arg(moment.date().toString(translatedSingleEndView("dd.MM.yyyy")))
                                      .arg(moment.time().toString(QStringLiteral("hh:mm"))));
    CompanyHeader::setLogo(ui->labelCompanyLogo, mSummary->companyAccountName, *objects());
    CompanyHeader::setName(ui->labelCompanyName, mSummary->companyName);
  }
  setupFontSizes();
  update2CompanyColors();
}

void SingleEndView::setupFontSizes()
{
  tools::setPixelSizeTo(ui->labelCompanyName, 16);
  tools::setPixelSizeTo(ui->pushButtonHelp, 14);
  tools::setPixelSizeTo(ui->labelVersion, 12);
  tools::setPixelSizeTo(ui->labelProductName, 12);
  tools::setPixelSizeTo(ui->labelInformation, 14);
}

void SingleEndView::update2CompanyColors()
{
  const CompanyHeader::Colours colours =
      mSummary ? CompanyHeader::coloursFor(mSummary->clientModulColor, mSummary->clientModulTextColor)
               : CompanyHeader::coloursFor(std::string(), std::string());
  CompanyHeader::apply(colours, {ui->HeaderFrame, ui->FooterFrame},
                       {ui->labelCompanyName, ui->pushButtonHelp, ui->labelVersion, ui->labelProductName});
}

void SingleEndView::saveGeometryToConfiguration()
{
  if (mConfig) mConfig->setGeometry(mGeometryName, saveGeometry());
}

void SingleEndView::restoreGeometryFromConfiguration()
{
  if (!mConfig) return;
  const QByteArray geometry = mConfig->getGeometry(mGeometryName);
  if (!geometry.isEmpty()) restoreGeometry(geometry);
}

void SingleEndView::closeEvent(QCloseEvent* event)
{
  saveGeometryToConfiguration();
  if (QWidget* page = ui->MainStackedWidget->currentWidget()) page->close();
  deleteLater();
  event->accept();
}
