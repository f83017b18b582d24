// The relay statistics in the log: two relay managers in one fresh process
// (this suite's) write the schema once and their element lines each, then
// every 10 s of driven time an effort and a subscriber record; never a
// compressor record. The lines carry the relay's fixed source position.
#include "RelayTreeTesting.h"

#include "LogCapture.h"
#include "log/LogLevels.h"
#include "log/LogManipulators.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using norvale::testing::LogCapture;
using service::RelayStatistics;
using service::testing::DrivenTicks;
using service::testing::RelayManager;

std::string at(int line)
{
  return std::string(RelayStatistics::cSourcePath) + "(" + std::to_string(line) + ")";
}

// The text after the log prefix ("... ): ... <tab>") of the lines written
// at that line number, which must all be at LogProfile.
std::vector<std::string> textsAt(const LogCapture& log, int line)
{
  std::vector<std::string> texts;
  for (const LogCapture::Line& l : log.linesWith(at(line))) {
    EXPECT_EQ(l.level, hx::LogProfile) << l.text;
    const auto start = l.text.find_first_of("<\"");
    std::string text = start == std::string::npos ? l.text : l.text.substr(start);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    texts.push_back(text);
  }
  return texts;
}

// The blank-separated words after the quoted element name.
std::vector<std::string> valuesAfter(const std::string& text, const std::string& name)
{
  std::vector<std::string> values;
  const std::string head = "\"" + name + "\"";
  if (text.rfind(head, 0) != 0) return values;
  std::istringstream rest(text.substr(head.size()));
  std::string word;
  while (rest >> word) values.push_back(word);
  return values;
}

TEST(WindowManagerRelayStatistics, SchemaOnceElementsPerManagerAndRecordsEveryTenSeconds)
{
  LogCapture log;
  DrivenTicks ticks;
  std::ostringstream startText;
  hx::sessionStartTime(startText);
  const std::string start = startText.str();
  ASSERT_FALSE(start.empty());

  // The process's first relay managers; both on this thread, which ticks.
  SmartPtr<RelayManager> first(new RelayManager());
  SmartPtr<RelayManager> second(new RelayManager());

  const std::vector<std::string> effortSchema = textsAt(log, 262);
  const std::vector<std::string> compressorsSchema = textsAt(log, 276);
  const std::vector<std::string> clientsSchema = textsAt(log, 246);
  ASSERT_EQ(effortSchema.size(), 1u);
  ASSERT_EQ(compressorsSchema.size(), 1u);
  ASSERT_EQ(clientsSchema.size(), 1u);
  const std::string attribute = "\" type=\"xs:int\" use=\"required\"/><xs:attribute name=\"";
  EXPECT_EQ(effortSchema[0],
            "<xs:complexType name=\"WindowManagerServer_Effort\"><xs:attribute name=\"TimeCompressing" + attribute +
                "TimeDecompressing" + attribute + "TimeSerialization" + attribute + "TimeDeserialization" + attribute +
                "TimeUpdateServerRegion" + attribute + "TimeSetAnyColorRect" + attribute + "TimeSwitchSyncToAsync" +
                attribute + "TimeBroadcastDeltaSync" + attribute + "TimeBroadcastDeltaAsync" + attribute +
                "TimeExtern\" type=\"xs:int\" use=\"required\"/></xs:complexType>");
  EXPECT_EQ(clientsSchema[0],
            "<xs:complexType name=\"WindowManagerServer_Clients\"><xs:attribute name=\"NumberClients" + attribute +
                "NumberClientsSpeed0" + attribute + "NumberClientsSpeed1" + attribute + "NumberClientsSpeed2" +
                attribute + "NumberClientsSpeed3" + attribute + "NumberClientsSpeed4" + attribute +
                "SpeedGroupChanges" + attribute + "DataIn" + attribute + "DataDirectOut" + attribute +
                "DataTrancodedOut\" type=\"xs:int\" use=\"required\"/></xs:complexType>");
  std::string compressors = "<xs:complexType name=\"WindowManagerServer_Compressors\"><xs:attribute name=\"";
  std::vector<std::string> names = {"DecompressorReset0", "DecompressorInBytes0", "DecompressorOutBytes0"};
  for (int k = 0; k < 8; ++k)
    for (const char* n : {"CompressorReset", "CompressorInBytes", "CompressorOutBytes"}) names.push_back(n + std::to_string(k));
  for (std::size_t i = 0; i < names.size(); ++i) compressors += names[i] + (i + 1 < names.size() ? attribute : "");
  compressors += "\" type=\"xs:int\" use=\"required\"/></xs:complexType>";
  EXPECT_EQ(compressorsSchema[0], compressors);

  // The schema came in the order 262, 276, 246, before any element line.
  std::vector<std::string> order;
  for (const LogCapture::Line& l : log.lines())
    for (int line : {262, 276, 246, 312, 316, 320})
      if (l.text.find(at(line)) != std::string::npos) order.push_back(std::to_string(line));
  EXPECT_EQ(order, (std::vector<std::string>{"262", "276", "246", "312", "316", "320", "312", "316", "320"}));

  const std::vector<std::string> clientsElements = textsAt(log, 312);
  ASSERT_EQ(clientsElements.size(), 2u);
  EXPECT_EQ(clientsElements[0], "<xs:element name=\"WindowManagerServer_Clients_" + start +
                                    "\" type=\"WindowManagerServer_Clients\"/>");
  EXPECT_EQ(clientsElements[1], clientsElements[0]);
  EXPECT_EQ(textsAt(log, 316)[0], "<xs:element name=\"WindowManagerServer_Compressors_" + start +
                                      "\" type=\"WindowManagerServer_Compressors\"/>");
  EXPECT_EQ(textsAt(log, 320)[1], "<xs:element name=\"WindowManagerServer_Effort_" + start +
                                      "\" type=\"WindowManagerServer_Effort\"/>");
  EXPECT_EQ(first->statisticsNames().clients, second->statisticsNames().clients);

  // Some traffic to show in the subscriber record.
  first->onSubscriberConnected(3);
  first->clientControl()->mBytesReceived = 1234;
  first->clientControl()->mBytesSentTranscoded = 99;
  first->clientControl()->mTimings[service::SharedClientControl::TimeExtern].total = 5'678'000;

  // Just under 10 s of periods: no record yet; the period that reaches it
  // writes one of each per manager.
  const unsigned periodsBefore = 10'000 / 64;
  ticks.period(periodsBefore - 1);
  EXPECT_TRUE(textsAt(log, 573).empty());
  ticks.period(2);
  const std::vector<std::string> effort = textsAt(log, 573);
  const std::vector<std::string> clients = textsAt(log, 601);
  ASSERT_EQ(effort.size(), 2u);
  ASSERT_EQ(clients.size(), 2u);
  const std::string effortName = "WindowManagerServer_Effort_" + start;
  const std::string clientsName = "WindowManagerServer_Clients_" + start;
  std::vector<std::vector<std::string>> effortValues, clientValues;
  for (const std::string& text : effort) effortValues.push_back(valuesAfter(text, effortName));
  for (const std::string& text : clients) clientValues.push_back(valuesAfter(text, clientsName));
  for (const auto& values : effortValues) EXPECT_EQ(values.size(), 8u);
  for (const auto& values : clientValues) EXPECT_EQ(values.size(), 10u);
  // The first manager's lines: its stopwatch, its subscriber (group 0) and
  // the bytes it counted.
  const bool firstIsFirst = !effortValues[0].empty() && effortValues[0][7] == "5678";
  const auto& mine = clientValues[firstIsFirst ? 0 : 1];
  const auto& mineEffort = effortValues[firstIsFirst ? 0 : 1];
  ASSERT_EQ(mineEffort.size(), 8u);
  EXPECT_EQ(mineEffort[7], "5678");
  EXPECT_EQ(mine, (std::vector<std::string>{"1", "1", "0", "0", "0", "0", "0", "1234", "0", "99"}));

  // Ten more seconds: one more of each per manager, never a compressor record.
  ticks.period(periodsBefore + 1);
  EXPECT_EQ(textsAt(log, 573).size(), 4u);
  EXPECT_EQ(textsAt(log, 601).size(), 4u);
  // The compressor name appears in the two element lines only.
  EXPECT_EQ(log.linesWith("\"WindowManagerServer_Compressors_").size(), 2u);
  EXPECT_EQ(log.linesWith(" \"WindowManagerServer_Compressors_").size(), 0u);
  EXPECT_EQ(textsAt(log, 262).size(), 1u);
}

}  // namespace
