#include "presentation/UI/About.h"

#include "presentation/UI/CompanyHeader.h"
#include "presentation/UI/NRVbasicDialog.h"

#include <QCoreApplication>

namespace {

constexpr const char* kAboutContext = "About";

void showWith(QWidget* parent, application::service::DO_Repository& repository, const char* edition)
{
  const QString version = CompanyHeader::versionText(repository);
  NRVbasicDialog::showInfoDialog(parent, NRVbasicDialog::LabelInfo,
                                 QCoreApplication::translate(kAboutContext, "Über norvale"),
                                 QCoreApplication::translate(kAboutContext, edition).arg(version), {});
}

}  // namespace

namespace About {

void show(QWidget* parent, application::service::DO_Repository& repository)
{
  showWith(parent, repository, "norvale Daroza-Vevo<br>Version %1");
}

void showAdhoc(QWidget* parent, application::service::DO_Repository& repository)
{
  showWith(parent, repository, "norvale Kunden-Modul<br>Version %1");
}

}  // namespace About
