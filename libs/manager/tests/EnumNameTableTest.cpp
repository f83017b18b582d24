#include "EnumNameTable.h"
#include "EnumFromText.h"
#include "String2EnumMap.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace SSH_Network {
enum ConnectState { Idle = 0, Connecting = 1, Connected = 2 };
}

const hx::EnumNameTable kStates = hx::makeEnumNameTable({
    HX_ENUM_NAME(SSH_Network::Idle),
    HX_ENUM_NAME(SSH_Network::Connecting),
    {SSH_Network::Connecting, "Dialling"},  // a second name for one value
    HX_ENUM_NAME(SSH_Network::Connected),
});

hx::EnumReverseTable gStateNames;

namespace SSH_Network {
// As every enumeration of the program parses.
std::istream& operator>>(std::istream& is, ConnectState& value)
{
  return hx::parseEnumValueOf(is, kStates, gStateNames, value);
}
}  // namespace SSH_Network

std::string print(int value)
{
  std::ostringstream os;
  hx::printEnumValue(os, kStates, "ConnectState", value);
  return os.str();
}

TEST(EnumNameTable, StripsNamespaceAndClass)
{
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"NoError", "NoError"}, {"a::b::c", "c"}, {"a:b", "b"}, {"x::", ""}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(hx::stripNamespaceAndClass(c.in), c.out) << c.in;
  EXPECT_EQ(hx::stripNamespaceAndClass(nullptr), "");
}

TEST(EnumNameTable, KeepsFirstNameOfAValueWithoutClass)
{
  ASSERT_EQ(kStates.size(), 3u);
  EXPECT_EQ(kStates.at(0), "Idle");
  EXPECT_EQ(kStates.at(1), "Connecting");
}

TEST(EnumNameTable, PrintsNamesAndTheUnknownForm)
{
  EXPECT_EQ(print(2), "Connected");
  EXPECT_EQ(print(7), "unknown ConnectState id (7)");
  EXPECT_EQ(print(-3), "unknown ConnectState id (-3)");

  // The stream's base and width go to the number, and stay as they were.
  std::ostringstream os;
  os << std::hex << std::setw(4) << std::setfill('0');
  hx::printEnumValue(os, kStates, "ConnectState", 255);
  EXPECT_EQ(os.str(), "unknown ConnectState id (00ff)");
  EXPECT_TRUE(os.flags() & std::ios::hex);

  std::ostringstream named;
  named << std::setw(6) << std::setfill('.');
  hx::printEnumValue(named, kStates, "ConnectState", 0);
  EXPECT_EQ(named.str(), "..Idle");
}

TEST(EnumNameTable, ParsesExactlyOnePrintedName)
{
  const struct {
    const char* text;
    bool ok;
    int value;
    const char* rest;
  } cases[] = {
      {"Connected", true, 2, ""},
      {"  Idle tail", true, 0, " tail"},
      {"Dialling", false, 99, "Dialling"},  // second names are not accepted
      {"connected", false, 99, "connected"},
      {"SSH_Network::Idle", false, 99, "SSH_Network::Idle"},
      {"", false, 99, ""},
      {"   ", false, 99, ""},
  };
  hx::EnumReverseTable reverse;
  for (const auto& c : cases) {
    std::istringstream is(c.text);
    int value = 99;
    hx::parseEnumValue(is, kStates, reverse, value);
    EXPECT_EQ(!is.fail(), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    if (c.ok) {
      std::string rest;
      std::getline(is, rest);
      EXPECT_EQ(rest, c.rest) << c.text;
    }
  }
}

// The conversion without a stream gives what the stream's gives, for names,
// other words, white space at any place and the empty text.
TEST(EnumNameTable, TextConversionWithoutAStreamGivesTheStreamsValue)
{
  using SSH_Network::ConnectState;
  const ConnectState failed = SSH_Network::Connecting;
  const ConnectState empty = SSH_Network::Connected;
  const std::string texts[] = {
      "Idle", "Connecting", "Connected", "Dialling", "connected", "SSH_Network::Idle", "Idle\n", "Idl", "IdleIdle",
      "", " ", "Idle ", " Idle", "\tConnected", "Connected\r", "Idle tail", "Idle\vx", "x Idle", "\f",
      std::string("Conn\0ected", 11), std::string("Idle\0", 5),
  };
  for (const std::string& text : texts)
    EXPECT_EQ(hx::enumFromText(text, kStates, failed, empty), hx::fromString<ConnectState>(text, failed, empty))
        << text;
  EXPECT_EQ(hx::enumFromText(std::string("Idle"), kStates, failed, empty), SSH_Network::Idle);
  EXPECT_EQ(hx::enumFromText(std::string("Idle x"), kStates, failed, empty), SSH_Network::Idle);
  EXPECT_EQ(hx::enumFromText(std::string("Dialling"), kStates, failed, empty), failed);
  EXPECT_EQ(hx::enumFromText(std::string(), kStates, failed, empty), empty);
}

TEST(EnumNameTable, ReverseMapKeepsTheLowerValueOfASharedName)
{
  const hx::String2EnumMap map({{5, "same"}, {2, "same"}, {9, "other"}});
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("same"), 2);
  EXPECT_EQ(map.at("other"), 9);
}

TEST(EnumNameTable, ReverseTableIsMadeOnceUnderConcurrentFirstParses)
{
  hx::EnumReverseTable reverse;
  std::vector<const hx::String2EnumMap*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] {
      std::istringstream is("Connected");
      int value = 0;
      hx::parseEnumValue(is, kStates, reverse, value);
      EXPECT_EQ(value, 2);
      seen[i] = &reverse.get(kStates);
    });
  for (auto& t : threads) t.join();
  for (const auto* map : seen) EXPECT_EQ(map, seen[0]);
}

}  // namespace
