// The typed identities as values of remote calls: each travels as a plain
// JSON string and reads back as the same text; a value of another kind is
// refused rather than read as an empty identity.
#include "domainmodel/company/CompanyAccountNameIdentity.h"
#include "domainmodel/computer/WindowsSessionResourceIdentity.h"
#include "domainmodel/inquiry/InquiryIdentity.h"
#include "domainmodel/session/SessionIdentity.h"
#include "domainmodel/user/UserIdentity.h"
#include "presentation/ArgCoder.h"
#include "presentation/JsonMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>

namespace {

using namespace application::dm;

TEST(IdentityArguments, TravelAsPlainStringsAndReadBackWhole)
{
  const std::string text = sl::Args(InquiryIdentity("7"), UserIdentity("home-a/LoggedOnUser~3"),
                                    SessionIdentity("12345678"), CompanyAccountNameIdentity("0123456789"),
                                    WindowsSessionResourceIdentity("home-a/WindowsSessionResource~1"));
  EXPECT_EQ(text,
            R"(["Inquiry~7","home-a/LoggedOnUser~3","Session~12345678","CompanyAccountName~0123456789",)"
            R"("home-a/WindowsSessionResource~1"])");
  std::tuple<InquiryIdentity, UserIdentity, SessionIdentity, CompanyAccountNameIdentity, WindowsSessionResourceIdentity>
      values;
  sl::JsonMessage message;
  message.reset(text);
  sl::detail::readValues(values, message, std::make_index_sequence<5>{});
  EXPECT_EQ(std::get<0>(values), "Inquiry~7");
  EXPECT_EQ(std::get<1>(values), "home-a/LoggedOnUser~3");
  EXPECT_EQ(std::get<2>(values), "Session~12345678");
  EXPECT_EQ(std::get<3>(values), "CompanyAccountName~0123456789");
  EXPECT_EQ(std::get<4>(values), "home-a/WindowsSessionResource~1");
}

TEST(IdentityArguments, AValueOfAnotherKindIsRefused)
{
  std::tuple<InquiryIdentity> values;
  sl::JsonMessage message;
  message.reset("[17]");
  EXPECT_ANY_THROW(sl::detail::readValues(values, message, std::make_index_sequence<1>{}));
}

}  // namespace
