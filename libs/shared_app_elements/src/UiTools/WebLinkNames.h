#pragma once
// The targets of the client's web links: jump-link methods of the service's
// web portal, help topics, products of the sales link and feedback topics.
// Each prints and parses by name (see EnumNameTable.h): an unnamed value
// prints as "unknown <enumeration> id (<number>)"; parsing reads one word,
// accepts exactly a printed name and otherwise sets failbit and leaves the
// variable as it was. Safe from any thread.
#include <iosfwd>

namespace tools {

enum JumplinkMethod : int {
  faq = 1,
  startguest = 2,
  download = 3,
  update = 4,
  manual = 5,
  maintenance = 6,
  releasenotes = 7,
  client_download = 8,
  sampleAdscreen = 9,
  toWebShop = 10,
  customerFeedback = 11,
  tool_integration = 13,
  sales_contact = 14,
  sales = 15,
  remote_diagnosis_manual = 16,
};

enum Sales_Product : int {
  KestrumFerndiagnose = 0,
  KestrumFerndiagnoseDemo = 1,
};

enum FAQ_Topic : int {
  ZUD_CHANGES_NRV12_TO_15 = 0,
  WHAT_IS_A_GRAVATAR = 2,
  ZUD_HOWTO = 3,
  ADVANTAGES_OF_LOGIN = 4,
  HOW_TO_ADD_REMOTE_HOST = 5,
  SUPPORTER_ROLES = 9,
  COMPANY_ID_AND_LINKS = 10,
  HOW_TO_CHANGE_SERVER = 11,
  SETUP_PROFIL_IMAGE = 13,
  CLIENT_HELP = 14,
};

enum Feedback_Topic : int {
  POSTUNINSTALL = 0,
  LIKE = 1,
  DONT_LIKE = 2,
  SUPPORT_REQUEST = 3,
  IDEA = 4,
};

std::ostream& operator<<(std::ostream& os, JumplinkMethod value);
std::ostream& operator<<(std::ostream& os, Sales_Product value);
std::ostream& operator<<(std::ostream& os, FAQ_Topic value);
std::ostream& operator<<(std::ostream& os, Feedback_Topic value);

std::istream& operator>>(std::istream& is, JumplinkMethod& value);
std::istream& operator>>(std::istream& is, Sales_Product& value);
std::istream& operator>>(std::istream& is, FAQ_Topic& value);
std::istream& operator>>(std::istream& is, Feedback_Topic& value);

}  // namespace tools
