#include "remote_process/PsServerService.h"

#include "ProductEnums.h"
#include "RandomPattern.h"
#include "StringUtils.h"
#include "TextConversion.h"
#include "delegate/FunctorBox.h"
#include "delegate/bind_w_args.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "middleware/ipc/IpcNames.h"
#include "network/PortRedirectionService.h"
#include "os_abstraction/SystemAccount.h"
#include "presentation/SerializationContext.h"
#include "process/ExecuteService.h"
#include "remote_process/PsAccessToken.h"
#include "remote_process/PsInfoNotifier.h"
#include "remote_process/unix/ProcessImage.h"
#include "threading/SessionQueries.h"
#include "threading/Post.h"
#include "time/PeriodicTimer.h"
// Qt last: its keyword macros would rename the signals' emit.
#include "io/SettingsPersister.h"

#include <unistd.h>

namespace service {

namespace {

// What would end a quoted value early or start a new line of options.
bool holdsBreakingCharacter(const std::string& value)
{
  return std::removeQuotationMarks(value).find_first_of(std::string("\"\r\n\0", 4)) != std::string::npos;
}

// The custom text is escaped for XML, which carries quotes and line feeds,
// but neither a CR (XML turns it into a line feed) nor a zero byte.
bool customIsCarried(const PsInfo::Custom& custom)
{
  for (const auto& pair : custom)
    for (const std::string* text : {&pair.first, &pair.second})
      if (text->find_first_of(std::string("\r\0", 2)) != std::string::npos) return false;
  return true;
}

std::string argumentText(PsFinishMode finish, const std::string& workingDirectory, const std::string& uid,
                         const std::string& companyId, const PsInfo::Custom& custom, const std::string& command,
                         const std::string& arguments)
{
  std::string text = std::string("--") + norvale::START_MODE + " " + hx::toString(norvale::AsPsExec);
  text += " --finish " + hx::toString(finish);
  if (!workingDirectory.empty()) text += " -w " + std::addQuotationMarks(workingDirectory);
  text += " --uid " + uid;
  // Quoted like every other value: a blank in the ID must not start an
  // option of the instance.
  if (!companyId.empty()) text += " --companyId " + std::addQuotationMarks(companyId);
  if (!custom.empty()) {
    std::string escaped;
    std::makeStringXMLConform(escaped, sl::asXmlString(custom));
    text += " --custom " + std::addQuotationMarks(escaped);
  }
  text += " " + std::addQuotationMarks(command) + " " + arguments;
  return text;
}

}  // namespace

PsServerService::PsServerService() : mSelf(std::make_shared<PsServerService*>(this)) {}

PsServerService::~PsServerService()
{
  *mSelf = nullptr;
  disconnect_all();
  if (mEndCheck) mEndCheck->stopTimer();
  mEndCheck.reset();
  mSettings.reset();
  mNotifier.reset();
  mObserver.reset();
  mList.clear();
}

void PsServerService::onCreationDone()
{
  Service::onCreationDone();
  mAppWrapper = hx::io::getProcessPathWithName();
  mSettings = SettingsPersister::createAllUserSettings("tirem");
  mRedirection = instance<PortRedirectionService>();
  // Connects and runs the handler once, on this thread.
  if (mRedirection) mRedirection->onChangesNotify(this, &PsServerService::onRedirectionServiceChanged);
  mNotifier = PsInfoNotifier::createNotifier();
  mObserver = PsInfoNotifier::createObserver();
  // Connects and runs the first scan.
  mObserver->onChangesNotify(this, &PsServerService::scanRunningProcesses);
  mEndCheck = std::make_unique<hx::time::PeriodicTimer>();
  mEndCheck->start_wo_initialCall(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                      this, &PsServerService::checkObservedEnds, getThreadInfo(), nullptr)),
                                  cEndCheckPeriodMs, "PsServerService::checkObservedEnds");
}

void PsServerService::onShutdownBegin()
{
  disconnect_all();
  *mSelf = nullptr;
  if (mEndCheck) mEndCheck->stopTimer();
  Service::onShutdownBegin();
}

SmartPtr<ExecuteService> PsServerService::executeSrvc() { return instance<ExecuteService>(); }

SmartPtr<PortRedirectionService> PsServerService::redirectionSrvc()
{
  return mRedirection ? mRedirection : instance<PortRedirectionService>();
}

bool PsServerService::isUnset(const sl::Url& url) { return url.getServer().empty() || url.getPortAsInt() < 1; }

// ---- starting -------------------------------------------------------------------

std::string PsServerService::runAs(const std::string& command, const std::string& workingDirectory,
                                   const std::string& arguments, const SystemAccount& account,
                                   hx::threading::LOGON_SESSION_ID session,
                                   hx::threading::APPLICATION_CREATION_FLAGS flags,
                                   hx::threading::VISTA_ELEVATION_TYPE elevation, PsFinishMode finish,
                                   const std::string& companyId, const PsInfo::Custom& custom,
                                   const StartAnswer& onStarted)
{
  return runAs(command, mAppWrapper, workingDirectory, arguments, account, session, flags, elevation, finish,
               companyId, custom, onStarted);
}

std::string PsServerService::runAs(const std::string& command, const std::string& executable,
                                   const std::string& workingDirectory, const std::string& arguments,
                                   const SystemAccount& account, hx::threading::LOGON_SESSION_ID session,
                                   hx::threading::APPLICATION_CREATION_FLAGS flags,
                                   hx::threading::VISTA_ELEVATION_TYPE elevation, PsFinishMode finish,
                                   const std::string& companyId, const PsInfo::Custom& custom,
                                   const StartAnswer& onStarted)
{
  const char* refused = nullptr;
  if (holdsBreakingCharacter(command))
    refused = "command";
  else if (holdsBreakingCharacter(workingDirectory))
    refused = "working directory";
  else if (holdsBreakingCharacter(companyId))
    refused = "company ID";
  else if (!customIsCarried(custom))
    refused = "custom pairs";
  if (refused) {
    HX_LOG(hx::LogError) << "remote process not started: its " << refused
                         << " holds a quote, a line end or a zero byte";
    answerStart(onStarted, hx::hx_WrongParameter);
    return std::string();
  }
  const std::string uid = std::createUID(cUidPattern);
  const SmartPtr<ExecuteService> execute = executeSrvc();
  if (!execute) {
    HX_LOG(hx::LogError) << "remote process " << uid << " not started: no process-execution service";
    answerStart(onStarted, hx::hx_CouldNotExecuteProcess);
    return uid;
  }
  // With no wait the execute service answers right after the start: the
  // instance runs (sl_TimeOut, or NoError when it ended already) or did not
  // start (its error). The answer comes on a pool thread.
  ExecuteService::StartResult started;
  if (onStarted) {
    const LifeToken<PsServerService> self = mSelf;
    const SmartPtr<hx::threading::ThreadInfo> thread = getThreadInfo();
    started = [self, thread, onStarted](hx::ErrorID error, long) {
      const hx::ErrorID outcome = error == hx::sl_TimeOut ? hx::NoError : error;
      hx::threading::post2thread(thread, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                             boost::function<void()>([self, outcome, onStarted] {
                                               if (*self) onStarted(outcome);
                                             }))));
    };
  }
  execute->runAs(executable, std::string(),
                 argumentText(finish, workingDirectory, uid, companyId, custom, command, arguments), account,
                 session, flags, elevation, started, 0);
  return uid;
}

void PsServerService::answerStart(const StartAnswer& onStarted, hx::ErrorID error)
{
  if (!onStarted) return;
  const LifeToken<PsServerService> self = mSelf;
  hx::threading::post2thread(getThreadInfo(), SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                                  boost::function<void()>([self, error, onStarted] {
                                                    if (*self) onStarted(error);
                                                  }))));
}

// ---- keeping the list in step ---------------------------------------------------

std::set<PsInfo> PsServerService::readPsSettings() const { return PsInfo::findPsInfos(mSettings); }

bool PsServerService::isOwnInstance(const PsInfo& record) const
{
  const unix::ProcessImage image = unix::readProcessImage(record.mPid);
  return image.alive && image.owner == ::getuid() && !image.executable.empty() &&
         hx::io::fileEquals(image.executable, mAppWrapper, hx::io::Path::CMP_PATH) && record.isRunning();
}

bool PsServerService::adoptable(const PsInfo& record) const
{
  return isLoopbackUrl(record.mLocalUrl) && isOwnInstance(record) && record.runsWithinSystemOrCurrentSession();
}

bool PsServerService::haveRightsToObserve(const PsInfo& record) const { return isOwnInstance(record); }

void PsServerService::scanRunningProcesses()
{
  if (!*mSelf) return;
  for (const PsInfo& record : readPsSettings())
    if (!has(record) && adoptable(record)) addPs(record);
  bool shrank = false;
  for (const PsInfo& record : readPsSettings()) {
    if (record.isRunning()) continue;
    removePsSetting(record);
    shrank = drop(record) || shrank;
  }
  const List copy = mList;
  for (const auto& entry : copy) {
    if (entry.first.isRunning()) continue;
    removePsSetting(entry.first);
    shrank = drop(entry.first) || shrank;
  }
  if (shrank) notifyChange();
}

void PsServerService::addPs(const PsInfo& record)
{
  // The token admits the peers to the instance; the shared record never
  // holds it.
  PsInfo entry = record;
  const std::string token = PsAccessToken::read(record.mId);
  if (!token.empty()) entry.mLocalUrl.setPassphrase(token);
  mList.erase(entry);
  mList.emplace(entry, sl::Url());
  setupPsPortForewarding(entry);
  tryToObserve(entry);
}

bool PsServerService::drop(const PsInfo& record)
{
  mObserved.erase(record);
  return mList.erase(record) != 0;
}

void PsServerService::removePsSetting(const PsInfo& record) { record.removeAndNotify(mSettings, mNotifier); }

void PsServerService::cleanUp(const PsInfo& record)
{
  removePsSetting(record);
  if (drop(record)) notifyChange();
}

void PsServerService::onPsStopped(const PsInfo& record, hx::ErrorID) { cleanUp(record); }

// ---- forwarding -----------------------------------------------------------------

void PsServerService::setupPsPortForewarding(const PsInfo& record)
{
  const SmartPtr<PortRedirectionService> redirection = redirectionSrvc();
  if (!redirection) return;
  redirection->addRemotePortForwarding(
      record.mLocalUrl,
      guarded<const sl::Url&>(mSelf, [record](PsServerService& self, const sl::Url& url) {
        self.setRemoteUrl(record, url);
      }),
      guarded<hx::ErrorID>(mSelf, [record](PsServerService& self, hx::ErrorID) { self.resetRemoteUrl(record); }));
}

void PsServerService::setRemoteUrl(const PsInfo& record, const sl::Url& url)
{
  const List::iterator found = mList.find(record);
  if (found == mList.end() || found->second.equals(url)) return;
  found->second = url;
  notifyChange();
}

void PsServerService::resetRemoteUrl(const PsInfo& record) { setRemoteUrl(record, sl::Url()); }

void PsServerService::onRedirectionServiceChanged()
{
  const SmartPtr<PortRedirectionService> redirection = redirectionSrvc();
  if (redirection && redirection->isWorking()) renewPsForwardings();
}

void PsServerService::renewPsForwardings()
{
  const List copy = mList;
  for (const auto& entry : copy) tryRenewPsPortForewarding(entry.first, entry.second);
}

void PsServerService::tryRenewPsPortForewarding(const PsInfo& record, const sl::Url& remote)
{
  if (isUnset(remote)) setupPsPortForewarding(record);
}

// ---- ends -----------------------------------------------------------------------

void PsServerService::tryToObserve(const PsInfo& record)
{
  if (haveRightsToObserve(record)) mObserved.insert(record);
}

void PsServerService::checkObservedEnds()
{
  if (!*mSelf) return;
  const std::set<PsInfo> observed = mObserved;
  for (const PsInfo& record : observed)
    if (!record.isRunning()) onPsStopped(record, hx::NoError);
}

void PsServerService::terminate(const PsInfo& record)
{
  const SmartPtr<ExecuteService> execute = executeSrvc();
  // A pid that no longer is one of our instances may now be anybody's.
  if (!execute || !isOwnInstance(record)) return scanRunningProcesses();
  const auto scan = [](PsServerService& self) { self.scanRunningProcesses(); };
  execute->terminateProcess(static_cast<long>(record.mPid), guarded<>(mSelf, scan),
                            guarded<hx::ErrorID>(mSelf, [scan](PsServerService& self, hx::ErrorID) { scan(self); }));
}

void PsServerService::terminateAllPsOf(hx::threading::LOGON_SESSION_ID session)
{
  if (hx::threading::translateSession(session) != 0) return;
  for (const PsInfo& record : readPsSettings()) terminate(record);
}

}  // namespace service
