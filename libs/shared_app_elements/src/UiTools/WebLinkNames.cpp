#include "UiTools/WebLinkNames.h"

#include "EnumNameTable.h"

#include <istream>
#include <ostream>

namespace tools {
namespace {

const hx::EnumNameTable JumplinkMethod2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(faq),
    HX_ENUM_NAME(startguest),
    HX_ENUM_NAME(download),
    HX_ENUM_NAME(update),
    HX_ENUM_NAME(manual),
    HX_ENUM_NAME(maintenance),
    HX_ENUM_NAME(releasenotes),
    HX_ENUM_NAME(client_download),
    HX_ENUM_NAME(sampleAdscreen),
    HX_ENUM_NAME(toWebShop),
    HX_ENUM_NAME(customerFeedback),
    HX_ENUM_NAME(tool_integration),
    HX_ENUM_NAME(sales_contact),
    HX_ENUM_NAME(sales),
    HX_ENUM_NAME(remote_diagnosis_manual),
});

const hx::EnumNameTable Sales_Product2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(KestrumFerndiagnose),
    HX_ENUM_NAME(KestrumFerndiagnoseDemo),
});

const hx::EnumNameTable FAQ_Topic2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(ZUD_CHANGES_NRV12_TO_15),
    HX_ENUM_NAME(WHAT_IS_A_GRAVATAR),
    HX_ENUM_NAME(ZUD_HOWTO),
    HX_ENUM_NAME(ADVANTAGES_OF_LOGIN),
    HX_ENUM_NAME(HOW_TO_ADD_REMOTE_HOST),
    HX_ENUM_NAME(SUPPORTER_ROLES),
    HX_ENUM_NAME(COMPANY_ID_AND_LINKS),
    HX_ENUM_NAME(HOW_TO_CHANGE_SERVER),
    HX_ENUM_NAME(SETUP_PROFIL_IMAGE),
    HX_ENUM_NAME(CLIENT_HELP),
});

const hx::EnumNameTable Feedback_Topic2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(POSTUNINSTALL),
    HX_ENUM_NAME(LIKE),
    HX_ENUM_NAME(DONT_LIKE),
    HX_ENUM_NAME(SUPPORT_REQUEST),
    HX_ENUM_NAME(IDEA),
});

hx::EnumReverseTable JumplinkMethodReverse;
hx::EnumReverseTable Sales_ProductReverse;
hx::EnumReverseTable FAQ_TopicReverse;
hx::EnumReverseTable Feedback_TopicReverse;

}  // namespace

std::ostream& operator<<(std::ostream& os, JumplinkMethod value)
{
  return hx::printEnumValue(os, JumplinkMethod2String, "JumplinkMethod", value);
}

std::ostream& operator<<(std::ostream& os, Sales_Product value)
{
  return hx::printEnumValue(os, Sales_Product2String, "Sales_Product", value);
}

std::ostream& operator<<(std::ostream& os, FAQ_Topic value)
{
  return hx::printEnumValue(os, FAQ_Topic2String, "FAQ_Topic", value);
}

std::ostream& operator<<(std::ostream& os, Feedback_Topic value)
{
  return hx::printEnumValue(os, Feedback_Topic2String, "Feedback_Topic", value);
}

std::istream& operator>>(std::istream& is, JumplinkMethod& value)
{
  return hx::parseEnumValueOf(is, JumplinkMethod2String, JumplinkMethodReverse, value);
}

std::istream& operator>>(std::istream& is, Sales_Product& value)
{
  return hx::parseEnumValueOf(is, Sales_Product2String, Sales_ProductReverse, value);
}

std::istream& operator>>(std::istream& is, FAQ_Topic& value)
{
  return hx::parseEnumValueOf(is, FAQ_Topic2String, FAQ_TopicReverse, value);
}

std::istream& operator>>(std::istream& is, Feedback_Topic& value)
{
  return hx::parseEnumValueOf(is, Feedback_Topic2String, Feedback_TopicReverse, value);
}

}  // namespace tools
