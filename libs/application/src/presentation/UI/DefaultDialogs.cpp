// The framework headers come before Qt's, whose "emit" macro would rewrite
// their signals.
#include "domainmodel/Configuration.h"
#include "UiTools/TextSnippets.h"

#include "presentation/UI/DefaultDialogs.h"
#include "presentation/UI/NRVbasicDialog.h"
#include "presentation/UI/WebLinks.h"

#include <QCoreApplication>
#include <QString>
#include <QUrl>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("DefaultDialogs", text); }

void showSessionFull(QWidget* parent, const QString& text, const DefaultDialogs::Callback& onClose)
{
  NRVbasicDialog::showInfoDialog(parent, NRVbasicDialog::LabelInfo, tr("Fernwartung nicht möglich"),
                                 tools::color(0xff0000, text), onClose);
}

}  // namespace

void DefaultDialogs::showMaxSessionMemberLimitReachedForClient(QWidget* parent, const Callback& onClose)
{
  showSessionFull(parent,
                  tr("Diese Fernwartung hat bereits die maximale Anzahl an Teilnehmern erreicht. Bitte wenden Sie "
                     "sich an Ihren Supporter."),
                  onClose);
}

void DefaultDialogs::showMaxSessionMemberLimitReachedForSupporter(QWidget* parent, const Callback& onClose)
{
  showSessionFull(parent, tr("Diese Fernwartung hat die maximale Teilnehmerzahl erreicht."), onClose);
}

void DefaultDialogs::showLoginAdvantageHint(QWidget* parent,
                                            const SmartPtr<application::dm::Configuration>& configuration,
                                            service::ServiceRepository& services, const Callback& onClosed)
{
  if (!configuration || configuration->loginAdvantagesHintIsSuppressed()) return;
  const QUrl link = createLinkForFAQ(tools::ADVANTAGES_OF_LOGIN, services);
  QString text = tr("Wenn Sie norvale innerhalb eines Support-Teams einsetzen, dann beachten Sie bitte die folgenden %0.");
  text.replace(QStringLiteral("%0"), tools::link(link.toString(QUrl::FullyEncoded), tr("Informationen"),
                                                 QStringLiteral("#ffaa00")));
  const SmartPtr<application::dm::Configuration> keep = configuration;
  NRVbasicDialog::showOkDialog_w_Checkbox(
      parent, tr("Wichtiger Hinweis"), NRVbasicDialog::pixmapLabel(NRVbasicDialog::LabelInfo), text,
      tr("Nicht mehr anzeigen"),
      [keep, onClosed](bool suppress) {
        keep->suppressLoginAdvantagesHint(suppress);
        if (onClosed) onClosed();
      },
      [onClosed] {
        if (onClosed) onClosed();
      });
}
