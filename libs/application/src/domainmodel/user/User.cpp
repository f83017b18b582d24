#include "domainmodel/user/User.h"

#include "os_abstraction/SystemAccount.h"

namespace application::dm {

namespace {

// Each main sign with the sub signs that go with it, in the order in which
// the present main sign is looked for.
struct MainSignRow {
  std::uint32_t main;
  std::uint32_t subs;
};
constexpr MainSignRow cMainSigns[] = {
    {ActiveDesktop, 0},
    {SecurityScreen, SecurityScreenDetail},
    {LoginScreen, LoginScreenDetail1 | LoginScreenDetail2},
    {Disconnected, HomeOffline | Reboot | LoggedOff | ValueMissing},
    {NotSubscribed, 0},
};

}  // namespace

User::User() = default;

User::~User() = default;

void User::onCreationDone()
{
  DistributedDO::onCreationDone();
  registerFunction("joinInquiry", &User::joinInquiry);
  registerFunction("downloadFrom", &User::downloadFrom);
  registerFunction("downloadToDirectory", &User::downloadToDirectory);
  registerFunction("uploadTo", &User::uploadTo);
  registerFunction("uploadToDirectory", &User::uploadToDirectory);
  registerFunction("checkForExistingFiles", &User::checkForExistingFiles);
  registerFunction("checkForExistingFilesInTargetPath", &User::checkForExistingFilesInTargetPath);
  registerFunction("doYouKnowThisUserWithRootRights", &User::doYouKnowThisUserWithRootRights);
  registerFunction("startUpdate", &User::startUpdate);
  registerFunction("installTool", &User::installTool);
}

bool User::isSupporter() const { return getType() == "Supporter"; }

bool User::isLoggedOnUser() const { return getType() == "LoggedOnUser"; }

bool User::isConsole() const { return getType() == "ConsoleUser"; }

bool User::mainLifeSignEquals(LifeSignOfUser lifeSign, std::uint32_t mainSign)
{
  return (lifeSign & cMainLifeSignMask) == mainSign;
}

bool User::subLifeSignIs(LifeSignOfUser lifeSign, std::uint32_t subSign)
{
  if ((subSign & cMainLifeSignMask) != 0) return false;
  return (lifeSign & subSign) == subSign;
}

LifeSignOfUser User::withMainLifeSign(LifeSignOfUser lifeSign, std::uint32_t mainSign)
{
  if ((lifeSign & cMainLifeSignMask) == mainSign) return lifeSign;
  for (const MainSignRow& row : cMainSigns) {
    if ((lifeSign & row.main) != 0) {
      lifeSign &= ~(row.main | row.subs);
      break;
    }
  }
  return lifeSign | mainSign;
}

}  // namespace application::dm
