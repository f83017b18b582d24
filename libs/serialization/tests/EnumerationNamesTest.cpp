#include "presentation/EnumerationNames.h"

#include "RunTogether.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

template <typename E>
std::string printed(E value)
{
  std::ostringstream os;
  os << value;
  return os.str();
}

TEST(EnumerationNames, PrintsNamesAndUnknownValues)
{
  EXPECT_EQ(printed(sl::CONNECTED), "CONNECTED");
  EXPECT_EQ(printed(static_cast<sl::State>(9)), "unknown State id (9)");
  EXPECT_EQ(printed(static_cast<sl::BehaviourTraitsConstants>(12)), "unknown BehaviourTraitsConstants id (12)");
  EXPECT_EQ(printed(sl::IS_PROXY), "IS_PROXY");
  EXPECT_EQ(printed(static_cast<sl::URL_SCHEME>(2)), "unknown URL_SCHEME id (2)");
  EXPECT_EQ(printed(sl::URL_SCHEME_INVALID), "URL_SCHEME_INVALID");
  EXPECT_EQ(printed(sl::URL_SCHEME_MAXVALUE), "URL_SCHEME_MAXVALUE");
}

TEST(EnumerationNames, ParsesNamesAndRefusesOthersLeavingTheTarget)
{
  sl::URL_SCHEME scheme = sl::URL_SCHEME_FTP;
  std::istringstream good("URL_SCHEME_HTTPS");
  good >> scheme;
  EXPECT_FALSE(good.fail());
  EXPECT_EQ(scheme, sl::URL_SCHEME_HTTPS);

  std::istringstream wrong("CONNECTED");
  wrong >> scheme;
  EXPECT_TRUE(wrong.fail());
  EXPECT_EQ(scheme, sl::URL_SCHEME_HTTPS);

  sl::State state = sl::CLOSED;
  std::istringstream lower("connected");
  lower >> state;
  EXPECT_TRUE(lower.fail());
  EXPECT_EQ(state, sl::CLOSED);

  sl::BehaviourTraitsConstants traits = sl::IS_UNKNOWN;
  std::istringstream server("IS_SERVER");
  server >> traits;
  EXPECT_EQ(traits, sl::IS_SERVER);
}

TEST(EnumerationNames, ConventionTexts)
{
  const std::string* constants[] = {&sl::cMessageAppendix, &sl::cInterfaceAppendix, &sl::cProxyAppendix,
                                    &sl::cClientAppendix, &sl::cServerAppendix, &sl::cEventPrefix,
                                    &sl::cAlternativeEventPrefix, &sl::cEventAppendix, &sl::cRequestAppendix,
                                    &sl::cResponseAppendix, &sl::cPrivatePrefix, &sl::cPrivateAppendix,
                                    &sl::cNullObjectName};
  const char* texts[] = {"Data", "RMI", "Proxy", "Client", "Server", "On", "on",
                         "Event", "Request", "Response", "", "Private", "NULL"};
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(*constants[i], texts[i]) << i;
  }
}

TEST(EnumerationNames, FirstParsesFromSeveralThreadsAgree)
{
  std::vector<int> results(3 * 8);
  sl::testing::runTogether(8, [&](int i) {
    sl::State state = sl::CLOSED;
    std::istringstream("CLOSING") >> state;
    sl::BehaviourTraitsConstants traits = sl::IS_UNKNOWN;
    std::istringstream("IS_CLIENT") >> traits;
    sl::URL_SCHEME scheme = sl::URL_SCHEME_UNKNOWN;
    std::istringstream("URL_SCHEME_VNC") >> scheme;
    results[3 * i] = state;
    results[3 * i + 1] = traits;
    results[3 * i + 2] = scheme;
  });
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(results[3 * i], sl::CLOSING);
    EXPECT_EQ(results[3 * i + 1], sl::IS_CLIENT);
    EXPECT_EQ(results[3 * i + 2], sl::URL_SCHEME_VNC);
  }
}

}  // namespace
