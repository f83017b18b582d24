// The name tables of the web-link targets.
#include "UiTools/WebLinkNames.h"

#include <sstream>

#include <gtest/gtest.h>

namespace {

template <class E>
std::string printed(E value)
{
  std::ostringstream os;
  os << value;
  return os.str();
}

template <class E>
void expectRoundTrip(const std::vector<std::pair<int, const char*>>& table)
{
  for (const auto& [value, name] : table) {
    EXPECT_EQ(printed(static_cast<E>(value)), name);
    std::istringstream is(name);
    E parsed = static_cast<E>(-77);
    is >> parsed;
    EXPECT_FALSE(is.fail()) << name;
    EXPECT_EQ(static_cast<int>(parsed), value) << name;
  }
}

TEST(WebLinkNames, EveryNamePrintsAndParses)
{
  expectRoundTrip<tools::JumplinkMethod>({{1, "faq"}, {2, "startguest"}, {3, "download"}, {4, "update"},
                                          {5, "manual"}, {6, "maintenance"}, {7, "releasenotes"},
                                          {8, "client_download"}, {9, "sampleAdscreen"}, {10, "toWebShop"},
                                          {11, "customerFeedback"}, {13, "tool_integration"},
                                          {14, "sales_contact"}, {15, "sales"}, {16, "remote_diagnosis_manual"}});
  expectRoundTrip<tools::Sales_Product>({{0, "KestrumFerndiagnose"}, {1, "KestrumFerndiagnoseDemo"}});
  expectRoundTrip<tools::FAQ_Topic>({{0, "ZUD_CHANGES_NRV12_TO_15"}, {2, "WHAT_IS_A_GRAVATAR"}, {3, "ZUD_HOWTO"},
                                     {4, "ADVANTAGES_OF_LOGIN"}, {5, "HOW_TO_ADD_REMOTE_HOST"},
                                     {9, "SUPPORTER_ROLES"}, {10, "COMPANY_ID_AND_LINKS"},
                                     {11, "HOW_TO_CHANGE_SERVER"}, {13, "SETUP_PROFIL_IMAGE"}, {14, "CLIENT_HELP"}});
  expectRoundTrip<tools::Feedback_Topic>(
      {{0, "POSTUNINSTALL"}, {1, "LIKE"}, {2, "DONT_LIKE"}, {3, "SUPPORT_REQUEST"}, {4, "IDEA"}});
}

TEST(WebLinkNames, UnnamedValuesPrintTheirNumber)
{
  EXPECT_EQ(printed(static_cast<tools::JumplinkMethod>(12)), "unknown JumplinkMethod id (12)");
  EXPECT_EQ(printed(static_cast<tools::JumplinkMethod>(-4)), "unknown JumplinkMethod id (-4)");
  EXPECT_EQ(printed(static_cast<tools::Sales_Product>(-1)), "unknown Sales_Product id (-1)");
  EXPECT_EQ(printed(static_cast<tools::FAQ_Topic>(15)), "unknown FAQ_Topic id (15)");
  EXPECT_EQ(printed(static_cast<tools::FAQ_Topic>(-15)), "unknown FAQ_Topic id (-15)");
  EXPECT_EQ(printed(static_cast<tools::Feedback_Topic>(-2147483647 - 1)),
            "unknown Feedback_Topic id (-2147483648)");
}

TEST(WebLinkNames, ParsingIsExactAndCaseSensitive)
{
  tools::JumplinkMethod method = tools::sales;
  std::istringstream upper("FAQ");
  upper >> method;
  EXPECT_TRUE(upper.fail());
  EXPECT_EQ(method, tools::sales);

  std::istringstream empty("   ");
  empty >> method;
  EXPECT_TRUE(empty.fail());
  EXPECT_EQ(method, tools::sales);

  // A name of another table is no name of this one.
  tools::FAQ_Topic topic = tools::CLIENT_HELP;
  std::istringstream other("IDEA");
  other >> topic;
  EXPECT_TRUE(other.fail());
  EXPECT_EQ(topic, tools::CLIENT_HELP);

  tools::Feedback_Topic feedback = tools::LIKE;
  std::istringstream more("  IDEA more");
  more >> feedback;
  EXPECT_FALSE(more.fail());
  EXPECT_EQ(feedback, tools::IDEA);
  std::string rest;
  std::getline(more, rest);
  EXPECT_EQ(rest, " more");
}

}  // namespace
