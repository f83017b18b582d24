// The foundation's signal headers come before Qt's, whose emit keyword
// would break them.
#include "domainmodel/online/DesiredConnection.h"

#include "presentation/UI/ConnectionStatusRule.h"

#include "UiTools/Pictures.h"
#include "UiTools/TextSnippets.h"

#include "TextConversion.h"

#include <QCoreApplication>
#include <QLabel>

namespace {

const QString kLinkColour = QStringLiteral("#ffaa00");

QString tr(const char* context, const char* text) { return QCoreApplication::translate(context, text); }

// An area's table: its held text after a reset and its messages; the
// success and registering texts are the same for every area.
ConnectionStatusRule::Texts tableOf(const char* context, const char* connecting,
                                    QString (*message)(const char*, hx::ErrorID))
{
  ConnectionStatusRule::Texts texts;
  texts.connecting = tr(context, connecting);
  texts.success = tr(context, "Verbindungstest erfolgreich");
  texts.registering = tr(context, "Registrieren am Server ...");
  texts.message = [context, message](hx::ErrorID error) { return message(context, error); };
  return texts;
}

}  // namespace

ConnectionStatusRule::Outcome ConnectionStatusRule::update(const Input& input, const Texts& texts)
{
  Outcome out;
  out.remembered = input.remembered;
  out.statusText = input.statusText;
  switch (input.state) {
  case application::dm::OFFLINE:
    out.statusText = texts.connecting;
    out.picture = OfflinePicture;
    if (input.error != hx::NoError) {
      out.remembered = input.error;
      out.statusText = texts.message(input.error);
    }
    out.shown = out.statusText;
    break;
  case application::dm::CONNECTING:
    if (input.error == hx::sl_NotConnectedToInternet || input.remembered != hx::NoError) {
      hx::merge(&out.remembered, input.error);
      out.picture = OfflinePicture;
      out.statusText = texts.message(out.remembered);
    } else {
      out.picture = BusyPicture;
    }
    out.shown = out.statusText;
    break;
  case application::dm::ONLINE:
    if (input.serverLinked) {
      out.picture = OnlinePicture;
      out.shown = texts.success;
      out.remembered = hx::NoError;
      out.statusText = texts.connecting;
      out.succeeded = true;
    } else {
      out.picture = BusyPicture;
      out.shown = texts.registering;
    }
    break;
  case application::dm::NEED_USER_INPUT:
    out.picture = OfflinePicture;
    out.statusText = texts.message(input.error);
    out.shown = out.statusText;
    out.remembered = input.error;
    break;
  default:
    return out;
  }
  out.changes = true;
  return out;
}

void ConnectionStatusRule::present(const Outcome& outcome, QLabel* icon, QLabel* text, const QPixmap* online,
                                   const QPixmap* busy, const QPixmap* offline)
{
  if (!outcome.changes) return;
  const QPixmap* pictures[] = {nullptr, online, busy, offline};
  if (const QPixmap* picture = pictures[outcome.picture]) tools::assignScaled(icon, picture);
  text->setText(outcome.shown);
}

void ConnectionStatusRule::follow(const application::dm::DesiredConnection* wish, bool serverLinked,
                                  const Texts& texts, const Area& area)
{
  if (!wish) return;
  const Outcome outcome = update(
      {wish->getCurrentConnectionState(), wish->lastError(), serverLinked, area.remembered, area.statusText}, texts);
  if (!outcome.changes) return;
  area.remembered = outcome.remembered;
  area.statusText = outcome.statusText;
  present(outcome, area.icon, area.text, area.online, area.busy, area.offline);
}

QString ConnectionStatusRule::settingsMessage(const char* context, hx::ErrorID error)
{
  switch (error) {
  case hx::sl_ProtocollVersionToNew:
    return tr(context, "Die Version der Software ist mit dem Server nicht kompatibel. Bitte ändern Sie den "
                       "Verbindungsserver.");
  case hx::sl_ProtocollVersionToOld:
    return tr(context, "Die Version der Software ist mit dem Server nicht kompatibel. Bitte updaten Sie oder ändern "
                       "Sie den Verbindungsserver.");
  case hx::sl_DisconnectByUser:
    return tr(context, "Erzwungenes Neu verbinden ...");
  case hx::sl_NotConnectedToInternet:
    return tr(context,
              "Keine funktionierende Verbindung zum Internet gefunden, prüfen Sie Ihre Netzwerkverbindung.");
  case hx::sl_UnknownNetworkProperties:
    return tr(context, "Die Verbindung konnte nicht hergestellt werden. Die Einstellungen sind nicht korrekt.");
  case hx::sl_WrongProxyCredentials:
    return tr(context, "Die Login-Daten fürden Proxy-Server sind nicht korrekt, bitte geben Sie Ihre Daten ") +
           tools::link(QStringLiteral("open proxy auth"), tr(context, "hier"), kLinkColour) + tr(context, " ein!");
  case hx::sl_InvalidServerAddress:
    return tr(context, "Der Server ist ungültig. Stellen Sie einen gültigen Server ein.");
  case hx::sl_ServerOverload:
    return tr(context, "Der Server nimmt derzeit keine weiteren Verbindungen an. Bitte probieren Sie es in einigen "
                       "Minuten erneut. ") +
           tools::link(QStringLiteral("open maintenance url"), tr(context, "Mehr Informationen"), kLinkColour);
  case hx::sl_CouldntConnectSshNetworkOrTargetUrl:
    return tr(context, "Verbindung zum Server konnte nicht hergestellt werden. Stellen Sie einen gültigen Server ein.");
  case hx::sl_WrongSSHTunnelCredentials:
    return tr(context, "Die verschlüsselte Authentifizierung des Moduls ist fehlgeschlagen.");
  default:
    return tr(context, "Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem "
                       "Fehlercode '%0' an den norvale Support.")
        .arg(static_cast<int>(error), 0, 10, QLatin1Char(' '));
  }
}

ConnectionStatusRule::Texts ConnectionStatusRule::settingsTexts(const char* context)
{
  return tableOf(context, "Verbindungsaufbau ...", &ConnectionStatusRule::settingsMessage);
}

QString ConnectionStatusRule::stripMessage(const char* context, hx::ErrorID error)
{
  switch (error) {
  case hx::sl_ProtocollVersionToOld:
    return tr(context, "Der Server lehnt Ihre Modul-Version ab. Bitten updaten Sie oder ändern Sie ") +
           tools::link(QStringLiteral("open config"), tr(context, "hier"), kLinkColour) +
           tr(context, " den Verbindungsserver.");
  case hx::sl_DisconnectByUser:
    return tr(context, "Erzwungenes Neu verbinden");
  case hx::sl_NotConnectedToInternet:
    return tr(context, "Es besteht keine Verbindung zum Internet. Prüfen Sie Ihre Netzwerkverbindung.");
  case hx::sl_UnknownNetworkProperties:
    return tr(context, "Verbindungsaufbau fehlgeschlagen. ") +
           tools::link(QStringLiteral("open config"), tr(context, "Manuelle Einstellungen"), kLinkColour);
  case hx::sl_WrongProxyCredentials:
    return tr(context, "Das Login oder Passwort für Proxy ist falsch. Bitte ") +
           tools::link(QStringLiteral("open proxy auth"), tr(context, "hier"), kLinkColour) + tr(context, " eingeben!");
  case hx::sl_ServerOverload:
    return tr(context, "Der Server nimmt derzeit keine weiteren Verbindungen an. ") +
           tools::link(QStringLiteral("OPEN_MAINTENANCE_URL"), tr(context, "Weitere Informationen"), kLinkColour);
  case hx::sl_WrongSSHTunnelCredentials:
    return tr(context, "Die verschlüsselte Authentifizierung des Kunden-Moduls ist fehlgeschlagen.");
  default:
    return tr(context, "Der Verbindungsaufbau ist fehlgeschlagen. Bitte wenden Sie sich mit dem Fehlercode '%0' an "
                       "den norvale Support.")
        .replace(QStringLiteral("%0"), QString::fromStdString(hx::toString<hx::ErrorID>(error)));
  }
}

ConnectionStatusRule::Texts ConnectionStatusRule::stripTexts(const char* context)
{
  return tableOf(context, "Verbindungsaufbau...", &ConnectionStatusRule::stripMessage);
}
