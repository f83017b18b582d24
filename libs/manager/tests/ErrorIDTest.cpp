#include "ErrorID.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

namespace {

std::string print(hx::ErrorID id)
{
  std::ostringstream os;
  os << id;
  return os.str();
}

TEST(ErrorID, PrintsNamesAndUnknownValues)
{
  EXPECT_EQ(print(hx::NoError), "NoError");
  EXPECT_EQ(print(static_cast<hx::ErrorID>(100413)), "dl_ServiceNotSupported");
  EXPECT_EQ(print(static_cast<hx::ErrorID>(99999)), "unknown ErrorID id (99999)");
  EXPECT_EQ(print(static_cast<hx::ErrorID>(-1)), "unknown ErrorID id (-1)");
  EXPECT_EQ(print(hx::hx_UnknownOsNetworkError), "hx_UnknownOsNetworkError");
  EXPECT_EQ(print(hx::sl_ApplicationCancelsPackage), "sl_ApplicationCancelsPackage");
}

TEST(ErrorID, UnknownValuesFollowTheStreamsNumberFormat)
{
  std::ostringstream os;
  os << std::hex << static_cast<hx::ErrorID>(255) << ' ' << hx::sl_TimeOut << ' ' << 255;
  EXPECT_EQ(os.str(), "unknown ErrorID id (ff) sl_TimeOut ff");
}

TEST(ErrorID, TableHoldsFirstNamesThatParseBack)
{
  EXPECT_EQ(hx::ErrorID2String.at(0), "NoError");
  EXPECT_EQ(hx::ErrorID2String.at(100413), "dl_ServiceNotSupported");
  EXPECT_EQ(hx::ErrorID2String.at(102000), "sl_ApplicationCancelsPackage");
  for (const auto& [value, name] : hx::ErrorID2String) {
    std::istringstream is(name);
    hx::ErrorID id = hx::sl_WrongState;
    is >> id;
    EXPECT_FALSE(is.fail()) << name;
    EXPECT_EQ(static_cast<int>(id), value) << name;
    EXPECT_EQ(print(static_cast<hx::ErrorID>(value)), name);
  }
}

TEST(ErrorID, ParsesOnlyFirstNamesCaseSensitive)
{
  struct Case {
    const char* text;
    bool ok;
    hx::ErrorID value;
  } cases[] = {
      {"NoError", true, hx::NoError},
      {"tirem_Success", false, hx::sl_WrongState},
      {"dl_MAPI_Error", false, hx::sl_WrongState},
      {"sl_timeout", false, hx::sl_WrongState},
      {"", false, hx::sl_WrongState},
      {"  sl_TimeOut rest", true, hx::sl_TimeOut},
  };
  for (const auto& c : cases) {
    std::istringstream is(c.text);
    hx::ErrorID id = hx::sl_WrongState;
    is >> id;
    EXPECT_EQ(!is.fail(), c.ok) << c.text;
    EXPECT_EQ(id, c.value) << c.text;
  }
  std::istringstream is("  sl_TimeOut rest");
  hx::ErrorID id{};
  is >> id;
  std::string rest;
  std::getline(is, rest);
  EXPECT_EQ(rest, " rest");
}

TEST(ErrorID, MergeKeepsFirstInAccumulatorAndLastOfList)
{
  EXPECT_EQ(hx::merge(nullptr, hx::sl_TimeOut), hx::sl_TimeOut);
  hx::ErrorID acc = hx::NoError;
  EXPECT_EQ(hx::merge(&acc, hx::sl_TimeOut), hx::sl_TimeOut);
  EXPECT_EQ(acc, hx::sl_TimeOut);
  acc = hx::sl_ConnectionClosed;
  EXPECT_EQ(hx::merge(&acc, hx::sl_TimeOut), hx::sl_ConnectionClosed);
  EXPECT_EQ(acc, hx::sl_ConnectionClosed);

  const std::vector<hx::ErrorID> list{hx::NoError, hx::sl_TimeOut, hx::NoError, hx::sl_ConnectionClosed,
                                      hx::NoError};
  EXPECT_EQ(hx::merge(list), hx::sl_ConnectionClosed);
  EXPECT_EQ(hx::merge(std::vector<hx::ErrorID>{}), hx::NoError);
  acc = hx::sl_WrongState;
  EXPECT_EQ(hx::merge(&acc, list), hx::sl_WrongState);
  acc = hx::NoError;
  EXPECT_EQ(hx::merge(&acc, list), hx::sl_ConnectionClosed);
  EXPECT_EQ(acc, hx::sl_ConnectionClosed);
}

}  // namespace
