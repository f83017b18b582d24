#include "threading/LogonSession.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace hx::threading;

TEST(LogonSession, PrintsByNameAndUnknownValuesByNumber)
{
  const struct {
    int value;
    const char* text;
  } cases[] = {
      {-3, "ActiveConsoleSessionId"}, {-2, "CurrentSessionId"}, {-1, "InvalidSessionId"}, {0, "SessionId0"},
      {4, "SessionId4"}, {7, "unknown LOGON_SESSION_ID id (7)"}, {-4, "unknown LOGON_SESSION_ID id (-4)"},
  };
  for (const auto& c : cases) {
    std::ostringstream os;
    os << static_cast<LOGON_SESSION_ID>(c.value);
    EXPECT_EQ(os.str(), c.text);
  }
}

TEST(LogonSession, ParsesExactlyThePrintedNames)
{
  const struct {
    const char* text;
    bool ok;
    LOGON_SESSION_ID value;
  } cases[] = {
      {"SessionId2", true, SessionId2},
      {"  ActiveConsoleSessionId rest", true, ActiveConsoleSessionId},
      {"sessionid2", false, SessionId4},
      {"2", false, SessionId4},
      {"", false, SessionId4},
  };
  for (const auto& c : cases) {
    std::istringstream is(c.text);
    LOGON_SESSION_ID value = SessionId4;
    is >> value;
    EXPECT_EQ(!is.fail(), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

}  // namespace
