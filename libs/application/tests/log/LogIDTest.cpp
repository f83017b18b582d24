// The session log events: names and texts by number, the fallback text of a
// number without one, and reading names back.
#include "TextConversion.h"
#include "domainmodel/log/LogID.h"

#include <QString>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using application::dm::getLogTextByID;
using application::dm::LogID;

std::string logText(int id) { return getLogTextByID(static_cast<LogID>(id)).toStdString(); }
std::string name(int id) { return hx::toString(static_cast<LogID>(id)); }

TEST(LogID, NamesAndTextsFollowTheTable)
{
  struct Case {
    int id;
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {0, "LOG_FILE_TRANSFER_UPLOAD_START", "%1 wird vom Supporter zu %2 übertragen."},
      {4, "LOG_SESSION_START", "%1 hat die Fernwartung begonnen."},
      {13, "LOG_SESSION_REQUEST_SUPPORTER_DENIED_TIMED_OUT",
       "Die Anfrage an %0 zum Beitritt der Fernwartung ist abgelaufen."},
      {16, "LOG_SESSION_RH_ACCESS_REQUEST", "Zugriffserlaubnis angefragt bei %0."},
      {29, "LOG_SESSION_SYSTEM_INFO_FINISH", "%1 hat die Systeminformationen (%2) von %3 erhalten."},
      {34, "LOG_SESSION_INSTALL_RH_START", "Der norvale Daroza-Vevo wird bei %0 installiert."},
      {44, "LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT",
       "Teilnehmer %1 ist gerade nicht verfügbar. Das Kunden-System wird neu gestartet."},
      {47, "LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_LOGIN_SCREEN",
       "Teilnehmer %1 ist gerade nicht verfügbar. Das Kunden-System wird neu gestartet."},
      {53, "LOG_TOOL_DEPLOY_FAILURE", "Die Ausführung von '%2' bei Teilnehmer '%1' war nicht erfolgreich. %3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(name(c.id), c.name);
    EXPECT_EQ(logText(c.id), c.text);
  }
}

TEST(LogID, FiftyFourHasATextButNoName)
{
  EXPECT_EQ(logText(54), "Der Download der Ergebnisse von '%0' nach '%1' war erfolgreich.");
  EXPECT_EQ(name(54), "unknown LogID id (54)");
}

TEST(LogID, NumbersWithoutATextGiveTheFallbackAndNoName)
{
  const std::string prefix = "Unbekannte Log-Ereignis-ID: ";
  const std::string suffix = ". Bitte updaten Sie das norvale Modul.";
  EXPECT_EQ(logText(14), prefix + "14" + suffix);
  EXPECT_EQ(logText(15), prefix + "15" + suffix);
  EXPECT_EQ(logText(55), prefix + "55" + suffix);
  EXPECT_EQ(logText(-1), prefix + "4294967295" + suffix);
  EXPECT_EQ(name(14), "unknown LogID id (14)");
  EXPECT_EQ(name(15), "unknown LogID id (15)");
  EXPECT_EQ(name(-1), "unknown LogID id (-1)");
}

TEST(LogID, EveryNamedNumberReadsBackAndEveryTextedNumberHasItsOwnText)
{
  for (int id = 0; id <= 53; ++id) {
    if (id == 14 || id == 15) continue;
    SCOPED_TRACE(id);
    std::istringstream in(name(id));
    LogID read = static_cast<LogID>(99);
    in >> read;
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(read, static_cast<LogID>(id));
    EXPECT_EQ(logText(id).rfind("Unbekannte", 0), std::string::npos);
  }
}

TEST(LogID, ReadingIsCaseSensitiveAndLeavesTheValueOnFailure)
{
  struct Case {
    const char* input;
    bool fails;
    int value;
  };
  const Case cases[] = {
      {"LOG_SESSION_START", false, 4},
      {"log_session_start", true, 7},
      {"unknown", true, 7},
      {"", true, 7},
      {"  LOG_RECORDING_STOPPED tail", false, 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::istringstream in(c.input);
    LogID value = static_cast<LogID>(7);
    in >> value;
    EXPECT_EQ(in.fail(), c.fails);
    EXPECT_EQ(static_cast<int>(value), c.value);
  }
}

}  // namespace
