// The status rule of the settings pages' status areas, as one table over
// state, error, server link and remembered error, and the message table
// with its links.
#include "presentation/UI/ConnectionStatusRule.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace application::dm;
using Rule = ConnectionStatusRule;

const QString kReset = QStringLiteral("Verbindungsaufbau ...");
const QString kHeld = QStringLiteral("held text");

QString message(hx::ErrorID error) { return Rule::settingsMessage("SettingsTabConnection", error); }

TEST(ConnectionStatusRule, EachStateGivesItsPictureTextAndRememberedError)
{
  struct Case {
    const char* what;
    CurrentOnlineState state;
    hx::ErrorID error;
    bool linked;
    hx::ErrorID remembered;
    Rule::Picture picture;
    QString shown;
    hx::ErrorID rememberedAfter;
    QString heldAfter;
  };
  const QString timeOut = message(hx::sl_TimeOut);
  const QString overload = message(hx::sl_ServerOverload);
  const QString internet = message(hx::sl_NotConnectedToInternet);
  const Case cases[] = {
      {"offline without error", OFFLINE, hx::NoError, false, hx::NoError, Rule::OfflinePicture, kReset, hx::NoError,
       kReset},
      {"offline with error", OFFLINE, hx::sl_TimeOut, false, hx::NoError, Rule::OfflinePicture, timeOut,
       hx::sl_TimeOut, timeOut},
      {"offline overwrites", OFFLINE, hx::sl_ServerOverload, false, hx::sl_TimeOut, Rule::OfflinePicture, overload,
       hx::sl_ServerOverload, overload},
      {"offline keeps memory without error", OFFLINE, hx::NoError, false, hx::sl_TimeOut, Rule::OfflinePicture, kReset,
       hx::sl_TimeOut, kReset},
      {"connecting plain", CONNECTING, hx::NoError, false, hx::NoError, Rule::BusyPicture, kHeld, hx::NoError, kHeld},
      {"connecting other error", CONNECTING, hx::sl_TimeOut, false, hx::NoError, Rule::BusyPicture, kHeld, hx::NoError,
       kHeld},
      {"connecting without internet", CONNECTING, hx::sl_NotConnectedToInternet, false, hx::NoError,
       Rule::OfflinePicture, internet, hx::sl_NotConnectedToInternet, internet},
      {"connecting after an error keeps the first", CONNECTING, hx::sl_ServerOverload, false, hx::sl_TimeOut,
       Rule::OfflinePicture, timeOut, hx::sl_TimeOut, timeOut},
      {"online before the link", ONLINE, hx::NoError, false, hx::sl_TimeOut, Rule::BusyPicture,
       QStringLiteral("Registrieren am Server ..."), hx::sl_TimeOut, kHeld},
      {"online with the link", ONLINE, hx::NoError, true, hx::sl_TimeOut, Rule::OnlinePicture,
       QStringLiteral("Verbindungstest erfolgreich"), hx::NoError, kReset},
      {"needs the user", NEED_USER_INPUT, hx::sl_WrongProxyCredentials, false, hx::sl_TimeOut, Rule::OfflinePicture,
       message(hx::sl_WrongProxyCredentials), hx::sl_WrongProxyCredentials, message(hx::sl_WrongProxyCredentials)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Rule::Outcome out =
        Rule::update({c.state, c.error, c.linked, c.remembered, kHeld}, Rule::settingsTexts("SettingsTabConnection"));
    EXPECT_TRUE(out.changes);
    EXPECT_EQ(out.picture, c.picture);
    EXPECT_EQ(out.shown.toStdString(), c.shown.toStdString());
    EXPECT_EQ(out.remembered, c.rememberedAfter);
    EXPECT_EQ(out.statusText.toStdString(), c.heldAfter.toStdString());
    EXPECT_EQ(out.succeeded, c.picture == Rule::OnlinePicture);
  }
  const Rule::Outcome outside =
      Rule::update({COUNT, hx::sl_TimeOut, true, hx::sl_ServerOverload, kHeld}, Rule::settingsTexts("x"));
  EXPECT_FALSE(outside.changes);
  EXPECT_EQ(outside.remembered, hx::sl_ServerOverload);
  EXPECT_EQ(outside.statusText, kHeld);
}

TEST(ConnectionStatusRule, TheMessagesAndTheirLinks)
{
  const auto link = [](const char* target, const char* text) {
    return std::string("<a href=\"") + target + "\" style=\"color:#ffaa00\">" + text + "</a>";
  };
  const std::pair<hx::ErrorID, std::string> cases[] = {
      {hx::sl_ProtocollVersionToNew,
       "Die Version der Software ist mit dem Server nicht kompatibel. Bitte ändern Sie den Verbindungsserver."},
      {hx::sl_ProtocollVersionToOld,
       "Die Version der Software ist mit dem Server nicht kompatibel. Bitte updaten Sie oder ändern Sie den "
       "Verbindungsserver."},
      {hx::sl_DisconnectByUser, "Erzwungenes Neu verbinden ..."},
      {hx::sl_NotConnectedToInternet,
       "Keine funktionierende Verbindung zum Internet gefunden, prüfen Sie Ihre Netzwerkverbindung."},
      {hx::sl_UnknownNetworkProperties,
       "Die Verbindung konnte nicht hergestellt werden. Die Einstellungen sind nicht korrekt."},
      {hx::sl_WrongProxyCredentials,
       "Die Login-Daten fürden Proxy-Server sind nicht korrekt, bitte geben Sie Ihre Daten " +
           link("open proxy auth", "hier") + " ein!"},
      {hx::sl_InvalidServerAddress, "Der Server ist ungültig. Stellen Sie einen gültigen Server ein."},
      {hx::sl_ServerOverload,
       "Der Server nimmt derzeit keine weiteren Verbindungen an. Bitte probieren Sie es in einigen Minuten erneut. " +
           link("open maintenance url", "Mehr Informationen")},
      {hx::sl_CouldntConnectSshNetworkOrTargetUrl,
       "Verbindung zum Server konnte nicht hergestellt werden. Stellen Sie einen gültigen Server ein."},
      {hx::sl_WrongSSHTunnelCredentials, "Die verschlüsselte Authentifizierung des Moduls ist fehlgeschlagen."},
      {hx::sl_TimeOut,
       "Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem Fehlercode '100001' an "
       "den norvale Support."},
      {hx::NoError,
       "Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem Fehlercode '0' an den "
       "norvale Support."},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(message(error).toUtf8().toStdString(), text) << error;
}

}  // namespace
