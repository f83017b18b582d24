#include "domainmodel/log/LogID.h"

#include <QCoreApplication>

#include <istream>
#include <map>
#include <ostream>

namespace application::dm {

const hx::EnumNameTable cLogId2StringMap HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(LOG_FILE_TRANSFER_UPLOAD_START),
    HX_ENUM_NAME(LOG_FILE_TRANSFER_DOWNLOAD_START),
    HX_ENUM_NAME(LOG_FILE_TRANSFER_FINISHED),
    HX_ENUM_NAME(LOG_FILE_TRANSFER_FINISHED_W_ERROR),
    HX_ENUM_NAME(LOG_SESSION_START),
    HX_ENUM_NAME(LOG_SESSION_CLOSE),
    HX_ENUM_NAME(LOG_SESSION_PARTICIPANT_ADDED),
    HX_ENUM_NAME(LOG_SESSION_PARTICIPANT_LEFT_NEW_CASE),
    HX_ENUM_NAME(LOG_SESSION_PARTICIPANT_LEFT),
    HX_ENUM_NAME(LOG_SESSION_PARTICIPANT_KICK),
    HX_ENUM_NAME(LOG_SESSION_PARTICIPANT_ACCEPTED_AGB),
    HX_ENUM_NAME(LOG_SESSION_REQUEST_SUPPORTER),
    HX_ENUM_NAME(LOG_SESSION_REQUEST_SUPPORTER_DENIED_CANCELED),
    HX_ENUM_NAME(LOG_SESSION_REQUEST_SUPPORTER_DENIED_TIMED_OUT),
    HX_ENUM_NAME(LOG_SESSION_RH_ACCESS_REQUEST),
    HX_ENUM_NAME(LOG_SESSION_PRESENT_REQUEST),
    HX_ENUM_NAME(LOG_SESSION_PRESENT_START),
    HX_ENUM_NAME(LOG_SESSION_PRESENT_DENIED),
    HX_ENUM_NAME(LOG_SESSION_PRESENT_ACCEPTED),
    HX_ENUM_NAME(LOG_SESSION_PRESENT_TIMEOUT),
    HX_ENUM_NAME(LOG_SESSION_PRESENT_STOP),
    HX_ENUM_NAME(LOG_SESSION_CONTROL_START),
    HX_ENUM_NAME(LOG_SESSION_CONTROL_STOP),
    HX_ENUM_NAME(LOG_SESSION_CONTROL_STOP_OF_OTHER),
    HX_ENUM_NAME(LOG_SESSION_CONTROL_EMERGENCY_STOP),
    HX_ENUM_NAME(LOG_SESSION_SYSTEM_INFO_START_BY_OWNER),
    HX_ENUM_NAME(LOG_SESSION_SYSTEM_INFO_START_BY_PARTICIPANT),
    HX_ENUM_NAME(LOG_SESSION_SYSTEM_INFO_FINISH),
    HX_ENUM_NAME(LOG_SESSION_SYSTEM_INFO_FINISH_W_ERROR),
    HX_ENUM_NAME(LOG_SESSION_ZUD_START),
    HX_ENUM_NAME(LOG_SESSION_ZUD_SUCCESS),
    HX_ENUM_NAME(LOG_SESSION_ZUD_FAILURE),
    HX_ENUM_NAME(LOG_SESSION_INSTALL_RH_START),
    HX_ENUM_NAME(LOG_SESSION_INSTALL_RH_SUCCESS),
    HX_ENUM_NAME(LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTER),
    HX_ENUM_NAME(LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTED),
    HX_ENUM_NAME(LOG_SESSION_INSTALL_RH_COULD_NOT_DOWNLOAD),
    HX_ENUM_NAME(LOG_SESSION_INSTALL_RH_COULD_NOT_RUN),
    HX_ENUM_NAME(LOG_RECORDING_STARTED),
    HX_ENUM_NAME(LOG_RECORDING_STOPPED),
    HX_ENUM_NAME(LOG_RECORDING_PAUSED),
    HX_ENUM_NAME(LOG_RECORDING_CONTINUE),
    HX_ENUM_NAME(LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT),
    HX_ENUM_NAME(LOG_SESSION_PRESENTER_DISCONNECTED_LOGGED_OFF),
    HX_ENUM_NAME(LOG_SESSION_PRESENTER_DISCONNECTED_CONNECTION),
    HX_ENUM_NAME(LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_LOGIN_SCREEN),
    HX_ENUM_NAME(LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_SECURITY_SCREEN),
    HX_ENUM_NAME(LOG_TOOL_DEPLOY_START),
    HX_ENUM_NAME(LOG_TOOL_DEPLOY_REQUEST),
    HX_ENUM_NAME(LOG_TOOL_DEPLOY_REQUEST_CONFIRMED),
    HX_ENUM_NAME(LOG_TOOL_DEPLOY_SUCCESS),
    HX_ENUM_NAME(LOG_TOOL_DEPLOY_FAILURE),
});

namespace {

// The source texts, in German; a loaded translation could replace them, but
// none is installed, so these are what users read. UTF-8 throughout.
struct LogText {
  int id;
  const char* text;
};
constexpr LogText cLogTexts[] = {
    {0, "%1 wird vom Supporter zu %2 übertragen."},
    {1, "%1 wird von %2 zum Supporter übertragen."},
    {2, "Die Übertragung von %1 wurde beendet."},
    {3, "Die Übertragung wurde von %1 beendet. Es ist ein Fehler aufgetreten: %2"},
    {4, "%1 hat die Fernwartung begonnen."},
    {5, "%1 hat die Fernwartung beendet."},
    {6, "%1 ist der Fernwartung beigetreten."},
    {7, "%1 hat die Support-Anfrage zurückgezogen."},
    {8, "%1 hat die Fernwartung verlassen."},
    {9, "%1 wurde aufgefordert die Fernwartung zu verlassen."},
    {10, "%1 hat den Support-Bedingungen zugestimmt."},
    {11, "Anfrage für Beitritt der Fernwartung an %0 gestellt."},
    {12, "%0 hat die Anfrage zum Beitritt der Fernwartung abgelehnt."},
    {13, "Die Anfrage an %0 zum Beitritt der Fernwartung ist abgelaufen."},
    {16, "Zugriffserlaubnis angefragt bei %0."},
    {17, "Support-Erlaubnis angefragt bei %0."},
    {18, "%1 zeigt seinen Bildschirm."},
    {19, "%1 lehnte die Fernwartungsanfrage ab."},
    {20, "%1 akzeptierte die Fernwartungsanfrage."},
    {21, "Die Fernwartungsanfrage an %1 ist abgelaufen und damit abgelehnt."},
    {22, "%1 zeigt nicht mehr seinen Bildschirm."},
    {23, "%1 steuert das System von %2 fern."},
    {24, "%1 hat die Fernsteuerung beendet."},
    {25, "Die Fernsteuerung durch %1 auf System von %2 wurde beendet."},
    {26, "%1 hat die Fernwartung unterbrochen."},
    {27, "Die Systeminformationen von %1 werden angefragt, bitte warten ..."},
    {28, "%1 fragt die Systeminformationen von %2 an. Bitte warten ..."},
    {29, "%1 hat die Systeminformationen (%2) von %3 erhalten."},
    {30, "%0 konnte die Systeminformationen von %1 nicht abrufen. %2"},
    {31, "Die Remote-Komfort-Funktionen werden bei %1 aktiviert."},
    {32, "Die Remote-Komfort-Funktionen wurden bei %0 erfolgreich aktiviert."},
    {33, "Die Remote-Komfort-Funktionen bei %0 konnten nicht aktiviert werden.%1"},
    {34, "Der norvale Daroza-Vevo wird bei %0 installiert."},
    {35, "Die Installation des Remote-Hosts wurde erfolgreich durchgeführt."},
    {36, "Die Installation des Remote-Hosts wurde abgebrochen."},
    {37, "Die Installation des Remote-Hosts wurde von %0 abgebrochen."},
    {38, "Bei der Installation des Remote-Hosts ist ein Fehler aufgetreten. Das Setup konnte nicht heruntergeladen werden."},
    {39, "Bei der Installation des Remote-Hosts ist ein Fehler aufgetreten. Das Setup konnte nicht ausgeführt werden."},
    {40, "Die Aufzeichnung wurde aktiviert."},
    {41, "Die Aufzeichnung wurde gestoppt."},
    {42, "%1 hat die Aufzeichnung der Fernwartung unterbrochen."},
    {43, "%1 setzt die Aufzeichnung der Fernwartung fort."},
    {44, "Teilnehmer %1 ist gerade nicht verfügbar. Das Kunden-System wird neu gestartet."},
    {45, "Der Kunden-Bildschirm kann nicht angezeigt werden. Das Kunden-System befindet sich in der Anmeldemaske."},
    {46, "Teilnehmer %1 ist gerade nicht verfügbar. Das Kunden-System hat die Verbindung verloren."},
    {47, "Teilnehmer %1 ist gerade nicht verfügbar. Das Kunden-System wird neu gestartet."},
    {48, "Der Kunden-Bildschirm kann nicht angezeigt werden. Das Kunden-System zeigt eine Abfrage der Benutzerkontensteuerung oder einen anderen Sicherheitsbildschirm."},
    {49, "Die Ausführung von '%2' wird bei Teilnehmer '%1' gestartet."},
    {50, "Die Ausführungserlaubnis wird bei Teilnehmer '%1' angefragt."},
    {51, "Der Ausführung von '%2' bei Teilnehmer '%1' wurde zugestimmt."},
    {52, "Die Ausführung von '%2' bei Teilnehmer '%1' war erfolgreich."},
    {53, "Die Ausführung von '%2' bei Teilnehmer '%1' war nicht erfolgreich. %3"},
    {54, "Der Download der Ergebnisse von '%0' nach '%1' war erfolgreich."},
};

const std::map<LogID, QString>& LogId2String()
{
  // Made at the first call, once, also when threads race to it.
  static const std::map<LogID, QString> texts = [] {
    std::map<LogID, QString> made;
    for (const LogText& entry : cLogTexts)
      made.emplace(static_cast<LogID>(entry.id), QCoreApplication::translate("application::dm::LogID", entry.text));
    return made;
  }();
  return texts;
}

}  // namespace

QString getLogTextByID(LogID id)
{
  const auto& texts = LogId2String();
  const auto found = texts.find(id);
  if (found != texts.end()) return found->second;
  return QString::fromUtf8("Unbekannte Log-Ereignis-ID: ") + QString::number(static_cast<std::uint32_t>(id)) +
         QString::fromUtf8(". ") + QString::fromUtf8("Bitte updaten Sie das norvale Modul.");
}

std::ostream& operator<<(std::ostream& os, LogID value)
{
  return hx::printEnumValue(os, cLogId2StringMap, "LogID", value);
}

std::istream& operator>>(std::istream& is, LogID& value)
{
  static hx::EnumReverseTable reverse;
  return hx::parseEnumValueOf(is, cLogId2StringMap, reverse, value);
}

}  // namespace application::dm
