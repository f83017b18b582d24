// The settings of the person at this computer and of the program's look.
#include "domainmodel/impl/Configuration_w_Qt.h"
#include "domainmodel/impl/private/QtText.h"

#include "Encrypt.h"
#include "command_line/OptionQueries.h"
#include "io/Path.h"
#include "io/SettingsPersister.h"

#include <QRegion>

#include <cctype>
#include <locale>

namespace application::dm {
namespace {

constexpr char kUserAlias[] = "UserAlias";
constexpr char kSupporterEmail[] = "SupporterEmail";
constexpr char kSupporterPhoneNumber[] = "SupporterPhoneNumber";
constexpr char kPortalLogin[] = "PortalLogin";
constexpr char kPortalPassword[] = "PortalPassword";
constexpr char kSessionLogLocation[] = "SessionLogLocation";
constexpr char kSupportJournalPath[] = "SupportJournalPath";
constexpr char kLocalFileTransferTarget[] = "LocalFileTransferTarget";
constexpr char kLastViewTabIndex[] = "LastViewTabIndex";
constexpr char kSynchronizeSessionViews[] = "synchronizeSessionViews";
constexpr char kCloseSessionIfLastClientHasLeft[] = "closeSessionIfLastClientHasLeft";
constexpr char kStartComments[] = "AreSessionStartCommentsRequested";
constexpr char kEndComments[] = "AreSessionEndCommentsRequested";
constexpr char kFirstGuestComments[] = "AreFirstGuestEnterCommentsRequested";
constexpr char kVisibleShowArea[] = "VisibleShowArea";
constexpr char kSuppressZUD_Hint[] = "suppressZUD_UsageChanges_nrv12_to_nrv15_Hint";
constexpr char kSuppressDiagnosisRequest[] = "suppressDiagnosisConfigDialogRequest";
constexpr char kSuppressLoginAdvantagesHint[] = "suppressLoginAdvantagesHint";
constexpr char kAutomaticZUDActivation[] = "AutomaticZUDActivation";
constexpr char kMinimizeClientModule[] = "MinimizeClientModuleAtEnterSession";
constexpr char kMinimizeRH_Module[] = "MinimizeRH_ModuleAtEnterSession";
constexpr char kSortedColumn[] = "inquiryTableSortedColumn";
constexpr char kSortOrder[] = "inquiryTableSortOrder";
constexpr char kAbstracts[] = "supportCaseAbstracts";
constexpr char kUserConnectTo[] = "connectTo";

// Deployment: the support-journal program beside the application.
constexpr char kSupportJournalFolder[] = "SupportJournal";
constexpr char kSupportJournalFile[] = "SupportJournal";
constexpr char kMobileDrive[] = "%AppStartDrive%";
constexpr char kBlanks[] = " \n\r";

}  // namespace

std::string Configuration_w_Qt::getUserAlias() const { return userText(kUserAlias, ""); }
void Configuration_w_Qt::setUserAlias(const std::string& alias)
{
  changeUser(kUserAlias, QVariant(qtText(alias)), alias != getUserAlias());
}

std::string Configuration_w_Qt::getSupporterEmail() const { return userText(kSupporterEmail, ""); }
void Configuration_w_Qt::setSupporterEmail(const std::string& email)
{
  changeUser(kSupporterEmail, QVariant(qtText(email)), email != getSupporterEmail());
}

std::string Configuration_w_Qt::getSupporterPhoneNumber() const { return userText(kSupporterPhoneNumber, ""); }
void Configuration_w_Qt::setSupporterPhoneNumber(const std::string& number)
{
  changeUser(kSupporterPhoneNumber, QVariant(qtText(number)), number != getSupporterPhoneNumber());
}

std::string Configuration_w_Qt::getPortalLogin() const { return userText(kPortalLogin, ""); }
std::string Configuration_w_Qt::getPortalPassword() const { return hx::decrypt(userText(kPortalPassword, "")); }
void Configuration_w_Qt::setPortalLogin(const std::string& login, const std::string& password)
{
  changeUser(kPortalLogin, QVariant(qtText(login)), login != getPortalLogin());
  changeUser(kPortalPassword, QVariant(qtText(hx::encrypt(password, cPortalPasswordKey))),
             password != getPortalPassword());
}

std::string Configuration_w_Qt::getDefaultConnectId() const { return mSharedStore->valueAsString(kUserConnectTo, ""); }
void Configuration_w_Qt::setDefaultConnectId(const std::string& id)
{
  mSharedStore->setValue(std::string(kUserConnectTo), QVariant(qtText(id)));
}

bool Configuration_w_Qt::useAutoConnectFor(const std::string& connectId) const
{
  const std::string given = mCommandLine ? hx::getFirstOptionString(*mCommandLine, "SessionId", "") : std::string();
  return !connectId.empty() && connectId == given;
}

std::string Configuration_w_Qt::getLocalFileTransferTarget() const
{
  return userText(kLocalFileTransferTarget, hx::io::Path::mDesktopDirectory);
}
void Configuration_w_Qt::setLocalFileTransferTarget(const std::string& folder)
{
  changeUser(kLocalFileTransferTarget, QVariant(qtText(folder)), folder != getLocalFileTransferTarget());
}

int Configuration_w_Qt::getIndexOfLastViewTab() const { return userInt(kLastViewTabIndex, 0); }
void Configuration_w_Qt::setIndexOfLastViewTab(int index)
{
  changeUser(kLastViewTabIndex, QVariant(index), index != getIndexOfLastViewTab());
}

bool Configuration_w_Qt::synchronizeSessionViews() const { return userBool(kSynchronizeSessionViews, true); }
void Configuration_w_Qt::setSynchronizeSessionViews(bool on)
{
  changeUser(kSynchronizeSessionViews, QVariant(on), on != synchronizeSessionViews());
}

bool Configuration_w_Qt::closeSessionIfLastClientHasLeft() const
{
  return userBool(kCloseSessionIfLastClientHasLeft, false);
}
void Configuration_w_Qt::setCloseSessionIfLastClientHasLeft(bool on)
{
  changeUser(kCloseSessionIfLastClientHasLeft, QVariant(on), on != closeSessionIfLastClientHasLeft());
}

bool Configuration_w_Qt::areSessionStartCommentsRequested() const { return userBool(kStartComments, false); }
void Configuration_w_Qt::requestSessionStartComments()
{
  changeUser(kStartComments, QVariant(true), !areSessionStartCommentsRequested());
}
void Configuration_w_Qt::dontRequestSessionStartComments()
{
  changeUser(kStartComments, QVariant(false), areSessionStartCommentsRequested());
}

bool Configuration_w_Qt::areSessionEndCommentsRequested() const { return userBool(kEndComments, false); }
void Configuration_w_Qt::requestSessionEndComments()
{
  changeUser(kEndComments, QVariant(true), !areSessionEndCommentsRequested());
}
void Configuration_w_Qt::dontRequestSessionEndComments()
{
  changeUser(kEndComments, QVariant(false), areSessionEndCommentsRequested());
}

bool Configuration_w_Qt::areFirstGuestEnterCommentsRequested() const { return userBool(kFirstGuestComments, false); }
void Configuration_w_Qt::requestFirstGuestEnterComments()
{
  changeUser(kFirstGuestComments, QVariant(true), !areFirstGuestEnterCommentsRequested());
}
void Configuration_w_Qt::dontRequestFirstGuestEnterComments()
{
  changeUser(kFirstGuestComments, QVariant(false), areFirstGuestEnterCommentsRequested());
}

bool Configuration_w_Qt::ZUD_UsageChanges_nrv12_to_nrv15_Hint_isSuppressed() const
{
  return isWebMode() || userBool(kSuppressZUD_Hint, false);
}
void Configuration_w_Qt::suppressZUD_UsageChanges_nrv12_to_nrv15_Hint(bool suppress)
{
  changeUser(kSuppressZUD_Hint, QVariant(suppress), suppress != ZUD_UsageChanges_nrv12_to_nrv15_Hint_isSuppressed());
}

bool Configuration_w_Qt::diagnosisConfigDialogRequestIsSuppressed() const
{
  return userBool(kSuppressDiagnosisRequest, false);
}
void Configuration_w_Qt::suppressDiagnosisConfigDialogRequest(bool suppress)
{
  changeUser(kSuppressDiagnosisRequest, QVariant(suppress), suppress != diagnosisConfigDialogRequestIsSuppressed());
}

bool Configuration_w_Qt::loginAdvantagesHintIsSuppressed() const
{
  return isWebMode() || userBool(kSuppressLoginAdvantagesHint, false);
}
void Configuration_w_Qt::suppressLoginAdvantagesHint(bool suppress)
{
  changeUser(kSuppressLoginAdvantagesHint, QVariant(suppress), suppress != loginAdvantagesHintIsSuppressed());
}

bool Configuration_w_Qt::getAutomaticActivateZUD() const { return userBool(kAutomaticZUDActivation, true); }
void Configuration_w_Qt::setAutomaticActivateZUD(bool on)
{
  changeUser(kAutomaticZUDActivation, QVariant(on), on != getAutomaticActivateZUD());
}

bool Configuration_w_Qt::minimizeClientModuleAtEnterSession() const { return userBool(kMinimizeClientModule, false); }
void Configuration_w_Qt::minimizeClientModuleAtEnterSession(bool on)
{
  changeUser(kMinimizeClientModule, QVariant(on), on != minimizeClientModuleAtEnterSession());
}

bool Configuration_w_Qt::minimizeRH_ModuleAtEnterSession() const { return userBool(kMinimizeRH_Module, true); }
void Configuration_w_Qt::minimizeRH_ModuleAtEnterSession(bool on)
{
  changeUser(kMinimizeRH_Module, QVariant(on), on != minimizeRH_ModuleAtEnterSession());
}

int Configuration_w_Qt::getWorkspaceSortedColumn(int defaultColumn) const
{
  return userInt(kSortedColumn, defaultColumn);
}
void Configuration_w_Qt::setWorkspaceSortedColumn(int column)
{
  changeUser(kSortedColumn, QVariant(column), column != getWorkspaceSortedColumn(-1));
}

int Configuration_w_Qt::sortOrder() const { return userInt(kSortOrder, 2); }
void Configuration_w_Qt::sortOrder(int order) { changeUser(kSortOrder, QVariant(order), order != sortOrder()); }

QByteArray Configuration_w_Qt::getGeometry(const std::string& key) const
{
  return mUserStore ? mUserStore->value(qtText(key)).toByteArray() : QByteArray();
}
void Configuration_w_Qt::setGeometry(const std::string& key, const QByteArray& geometry)
{
  if (mUserStore) mUserStore->setValue(std::string(key), QVariant(geometry));
}
bool Configuration_w_Qt::hasGeometry(const std::string& key) const { return !getGeometry(key).isEmpty(); }

hx::Region Configuration_w_Qt::getVisibleShowArea() const
{
  if (!mUserStore) return hx::Region();
  return hx::Region::fromQRegion(mUserStore->value(QLatin1String(kVisibleShowArea)).value<QRegion>());
}
void Configuration_w_Qt::setVisibleShowArea(const hx::Region& area)
{
  changeUser(kVisibleShowArea, QVariant::fromValue(hx::Region::asQRegion(area)), !area.equals(getVisibleShowArea()));
}

std::string Configuration_w_Qt::getSupportJournalPath() const
{
  return userText(kSupportJournalPath, hx::io::Path::mApplicationDirectory + kSupportJournalFolder + "\\" +
                                           kSupportJournalFile);
}

void Configuration_w_Qt::setSessionComments(const SessionComments& comments)
{
  const bool changed = !(comments == mSessionComments);
  mSessionComments = comments;
  if (changed) notifyChange();
}
SessionComments Configuration_w_Qt::getSessionComments() const { return mSessionComments; }

std::string Configuration_w_Qt::modifyPathForMobileApp(const std::string& path, const std::string& applicationFolder)
{
  const std::ctype<char>& ctype = std::use_facet<std::ctype<char>>(std::locale());
  const std::size_t n = std::min<std::size_t>(2, std::min(path.size(), applicationFolder.size()));
  for (std::size_t i = 0; i < n; ++i)
    if (ctype.toupper(path[i]) != ctype.toupper(applicationFolder[i])) return path;
  if (path.size() < 3) return path;
  return kMobileDrive + path.substr(3);
}

std::string Configuration_w_Qt::defaultSessionLogPath() const
{
  if (isUSBMode())
    return modifyPathForMobileApp(
        hx::io::Path(hx::io::Path::mApplicationDirectory, false).GetCanonicalPath() + ".." + "\\" + "Session History",
        hx::io::Path::mApplicationDirectory);
  return hx::io::Path::mApplicationStorageDirectory + "norvale Data/Session History";
}

std::string Configuration_w_Qt::getSessionLogPathInternal() const
{
  const std::string fallback = defaultSessionLogPath();
  // Every blank and line end at either end goes, in any mix.
  const std::string stored = userText(kSessionLogLocation, fallback);
  const std::size_t first = stored.find_first_not_of(kBlanks);
  if (first == std::string::npos) return fallback;
  return stored.substr(first, stored.find_last_not_of(kBlanks) - first + 1);
}

std::string Configuration_w_Qt::getSessionLogLocation() const
{
  return hx::io::Path(hx::io::expandEnvironmentStrings(getSessionLogPathInternal()), false).GetCanonicalPath();
}

void Configuration_w_Qt::setSessionLogLocation(const std::string& folder)
{
  const std::string stored = isUSBMode() ? modifyPathForMobileApp(folder, hx::io::Path::mApplicationDirectory) : folder;
  changeUser(kSessionLogLocation, QVariant(qtText(stored)), stored != getSessionLogPathInternal());
}

UUID Configuration_w_Qt::saveInquiryAbstractJson(const std::string& json)
{
  const UUID id;
  if (!mUserStore) return id;
  {
    const SettingsPersister::Group group(mUserStore, kAbstracts);
    mUserStore->setValue(id, QVariant(qtText(json)));
  }
  notifyChange();
  return id;
}

std::string Configuration_w_Qt::loadInquiryAbstractJson(const UUID& id) const
{
  if (!mUserStore) return std::string();
  const SettingsPersister::Group group(mUserStore, kAbstracts);
  return mUserStore->valueAsString(id, "");
}

void Configuration_w_Qt::removeInquiryAbstract(const UUID& id)
{
  if (!mUserStore) return;
  const SettingsPersister::Group group(mUserStore, kAbstracts);
  mUserStore->remove(qtText(id));
}

std::deque<UUID> Configuration_w_Qt::inquiryAbstracts() const
{
  std::deque<UUID> ids;
  if (!mUserStore) return ids;
  const SettingsPersister::Group group(mUserStore, kAbstracts);
  for (const QString& key : mUserStore->childKeys()) ids.push_back(UUID(key.toUtf8().toStdString()));
  return ids;
}

}  // namespace application::dm
