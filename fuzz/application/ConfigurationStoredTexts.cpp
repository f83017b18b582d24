// The settings files are outside input: other programs, other accounts'
// processes (the shared stores) and people with an editor write them. Each
// input is a list of texts separated by the byte 0x1e; the texts are
// written, in turn, under every key the configuration reads, in every store
// that holds it. A configuration of the remote host then runs every getter.
// A crash, a sanitizer report or an escaping exception is a finding.
#include "command_line/commandLineInterface.h"
#include "domainmodel/impl/Configuration_w_Qt.h"
#include "domainmodel/impl/private/SystemStoreFiles.h"
#include "domainmodel/product/ProductRole.h"
#include "io/SettingsPersister.h"
#include "io/unix/Folders.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/MainThreadQueue.h"
#include "support/ScratchFolders.h"
#include "transport/SSHClientKey.h"

#include <QCoreApplication>
#include <QSettings>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace dm = application::dm;

const char* const kUserKeys[] = {"network", "IgnoredUpdateVersion", "UserAlias", "SupporterEmail",
                                 "SupporterPhoneNumber", "PortalLogin", "PortalPassword", "SessionLogLocation",
                                 "SupportJournalPath", "LocalFileTransferTarget", "LastViewTabIndex",
                                 "synchronizeSessionViews", "closeSessionIfLastClientHasLeft",
                                 "AreSessionStartCommentsRequested", "AreSessionEndCommentsRequested",
                                 "AreFirstGuestEnterCommentsRequested", "VisibleShowArea",
                                 "suppressZUD_UsageChanges_nrv12_to_nrv15_Hint", "suppressDiagnosisConfigDialogRequest",
                                 "suppressLoginAdvantagesHint", "AutomaticZUDActivation",
                                 "MinimizeClientModuleAtEnterSession", "MinimizeRH_ModuleAtEnterSession",
                                 "inquiryTableSortedColumn", "inquiryTableSortOrder", "ClientMainView",
                                 "supportCaseAbstracts/fuzz"};
const char* const kAllUsersKeys[] = {"anonymous_network", "shared_login", "cached_network", "UpdateAdress",
                                     "nextSearchForUpdates", "ToolConfigAddress", "computer", "computer-secret",
                                     "ServerAddress", "remotehost/preferedCompanyAccount", "enableLog"};
const char* const kRemoteHostKeys[] = {"remotehost/computerAccessPassword", "remotehost/settingsPasswordRequested",
                                       "remotehost/settingsAccessPassword", "remotehost/allowRemoteAccess",
                                       "remotehost/usePrintKeyForSupportRequest"};

std::vector<std::string> textsOf(const std::uint8_t* data, std::size_t size)
{
  std::vector<std::string> texts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0x1e)
      texts.emplace_back();
    else
      texts.back().push_back(static_cast<char>(data[i]));
  }
  return texts;
}

// One writer's view of a settings file, held open for the whole run as
// another program would hold it: every input clears the file and writes its
// texts under the keys, and the sync puts them on disk.
class Writer {
public:
  template <std::size_t N>
  Writer(const std::string& file, const char* const (&keys)[N])
    : mStore(QString::fromStdString(file), QSettings::IniFormat), mKeys(keys, keys + N)
  {
  }

  void write(const std::vector<std::string>& texts, std::size_t& next)
  {
    mStore.clear();
    for (const char* key : mKeys) {
      const std::string& text = texts[next++ % texts.size()];
      mStore.setValue(QLatin1String(key), QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    mStore.sync();
  }

private:
  QSettings mStore;
  std::vector<const char*> mKeys;
};

void readEverything(dm::Configuration_w_Qt& c)
{
  (void)c.getComputerIdentity();
  (void)c.getComputerSecret();
  (void)c.ignoredUpdateVersion().asString();
  (void)c.getServerAddress().toEscapedString();
  for (const char* host : {"https://own.example:443", ""}) {
    const dm::Url_w_SSH_Auth candidate(host);
    (void)c.wouldSwitchToBrevantaServer(candidate);
    (void)c.wouldSwitchFromBrevantaServer(candidate);
    (void)c.wouldSwitchToCustomerServer(candidate);
    (void)c.wouldSwitchFromCustomerServer(candidate);
  }
  (void)c.networkSettings();
  (void)c.cachedNetworkSettings();
  (void)c.getGlobalUpdateAddress().toString();
  (void)c.getNextUpdateCheck().toISO8601_w_MS();
  (void)c.getGlobalToolConfigAddress().toString();
  (void)c.getLocalFileTransferTarget();
  (void)c.getIndexOfLastViewTab();
  (void)c.getPortalLogin();
  (void)c.getPortalPassword();
  (void)c.getUserAlias();
  (void)c.getSupporterEmail();
  (void)c.getSupporterPhoneNumber();
  (void)c.getDefaultConnectId();
  (void)c.getGeometry("ClientMainView");
  (void)c.synchronizeSessionViews();
  (void)c.closeSessionIfLastClientHasLeft();
  (void)c.getSessionLogLocation();
  (void)c.getSupportJournalPath();
  (void)c.areSessionStartCommentsRequested();
  (void)c.areSessionEndCommentsRequested();
  (void)c.areFirstGuestEnterCommentsRequested();
  (void)c.getVisibleShowArea();
  (void)c.ZUD_UsageChanges_nrv12_to_nrv15_Hint_isSuppressed();
  (void)c.diagnosisConfigDialogRequestIsSuppressed();
  (void)c.loginAdvantagesHintIsSuppressed();
  for (const dm::UUID& id : c.inquiryAbstracts()) (void)c.loadInquiryAbstractJson(id);
  (void)c.getPreferedCompanyAccount();
  (void)c.getComputerAccessPassword();
  (void)c.passwordForSettingsDialogRequested();
  (void)c.getSettingsAccessPassword();
  (void)c.getAllowRemoteAccess();
  (void)c.isLoggingToFileEnabled();
  (void)c.getPrintKeyForSupportRequest();
  (void)c.getAutomaticActivateZUD();
  (void)c.minimizeClientModuleAtEnterSession();
  (void)c.minimizeRH_ModuleAtEnterSession();
  (void)c.getWorkspaceSortedColumn(-1);
  (void)c.sortOrder();
  // The setters that read what is stored before writing.
  c.selectWorkingServer(dm::Url_w_SSH_Auth(""));
  c.ignoredUpdateVersion(tirem::VersionInfo::createMinVersion("15.1"));
}

// Puts a file of the computer in place, made once before the inputs.
void provide(const std::string& path, const std::string& text, mode_t mode)
{
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0 || ::fchmod(fd, mode) != 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    std::fprintf(stderr, "'%s' cannot be made\n", path.c_str());
    std::abort();
  }
  ::close(fd);
}

// What does not depend on the input is made once: the main-thread queue,
// the repository with its role, the configuration, which creates the stores
// with their rights and, as in the program, keeps them open for its life,
// and the writers of the five files. Every input clears and writes every
// file anew; the writers and the configuration's stores share the settings
// library's copy of each file in the process, so the configuration reads
// the input's texts, and its getters' syncs find the files as written. What
// it reads for an input is that input's alone.
//
// Two kinds of files every installed computer has are put in place first:
// - the SSH client key, a deployment file; without it each of the dozen
//   reads of the server address an input makes looks for it again and logs
//   its absence;
// - the organisation-wide settings files, which the per-user and shared
//   stores fall back to. The settings library re-checks a missing file
//   with three calls at every sync and an existing one with one; these hold
//   no keys, so every read gives what it gives without them.
struct World {
  World()
  {
    provide(sl::SSHClientKey::path(), "-----BEGIN RSA PRIVATE KEY-----\r\nfuzz\r\n-----END RSA PRIVATE KEY-----\r\n",
            0600);
    facade->localRepo()->creator().registerType<dm::ProductRole>();
    facade->localRepo()->creator().registerType<dm::Configuration_w_Qt>();
    const SmartPtr<dm::ProductRole> role = facade->createLocalSingleton<dm::ProductRole>(tirem::remoteHost);
    facade->localRepo()->add(SmartPtr<dm::DomainObject>(role.get()));
    config = facade->createLocalSingleton<dm::Configuration_w_Qt>(
        &commandLine, dm::UserStorage::create(dm::STORAGE_IN_REGISTRY), dm::GlobalStorage::create(dm::NO_STORAGE));
    main.drain();
    const std::string org = "norvale Software (tirem)";
    const std::string user = std::getenv("XDG_CONFIG_HOME");
    const std::string system = hx::platform::resolveFolder("/Users/Shared");
    for (const std::string& fallback : {user + "/" + org + ".ini", system + "/" + org + ".ini", user + "/" + org + ".conf",
                                        system + "/" + org + "/SharedConfig.conf", system + "/" + org + ".conf"})
      provide(fallback, "[General]\n", 0644);
    writers.emplace_back(new Writer(SettingsPersister::userSettingsInRegistryFile(), kUserKeys));
    writers.emplace_back(new Writer(dm::SystemStoreFiles::file("norvale software ag", "tirem"), kAllUsersKeys));
    writers.emplace_back(new Writer(
        dm::SystemStoreFiles::file("norvale software ag", dm::SystemStoreFiles::companionName("tirem")),
        kAllUsersKeys));
    writers.emplace_back(new Writer(dm::SystemStoreFiles::file(org, "tirem_fuzz"), kRemoteHostKeys));
    writers.emplace_back(new Writer(
        dm::SystemStoreFiles::file(org, dm::SystemStoreFiles::companionName("tirem_fuzz")), kRemoteHostKeys));
  }
  application::testing::MainThreadQueue main;
  ::service::ServiceRepository services;
  const std::unique_ptr<application::service::DO_Repository> facade{
      application::service::DO_Repository::createIsolated_Repository(&services)};
  hx::commandLineInterface commandLine{std::vector<std::string>{"client"}};
  SmartPtr<dm::Configuration_w_Qt> config;
  std::vector<std::unique_ptr<Writer>> writers;
};

World& world()
{
  static World* const made = new World();
  return *made;
}

}  // namespace

#if defined(NORVALE_LIBFUZZER)
// The address sanitizer keeps every distinct stack of an allocation or a
// free for the whole run. It finds them by frame pointers, and the Qt
// library has none: from its frames on the walk reads whatever the stack
// holds, heap addresses among it, so nearly each of the settings library's
// allocations of an input gives new stacks, about 120 an input, and the
// process grew by 4 to 5 KB an input until it reached libFuzzer's memory
// limit after some ten minutes. Two frames (the allocation call and the
// function making it) are still exact and no longer grow; the access that a
// report is about keeps its full stack. The full allocation stacks of a finding come
// with its replay, or with ASAN_OPTIONS=malloc_context_size=30.
extern "C" const char* __asan_default_options() { return "malloc_context_size=2"; }
#endif

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  application::testing::useScratchFolders("tirem_fuzz", true);
  // The same zone file as with TZ unset, but the C library then stops
  // checking it anew at every conversion of a file's time to local time,
  // which the settings library makes at each sync of each store.
  ::setenv("TZ", ":/etc/localtime", 0);
  (void)world();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  World& w = world();
  const std::vector<std::string> texts = textsOf(data, size);
  std::size_t next = 0;
  for (const std::unique_ptr<Writer>& writer : w.writers) writer->write(texts, next);
  readEverything(*w.config);
  w.main.drain();
  // A store with changes posts itself a request to write them, which only an
  // event loop would deliver; without one they would pile up input by input.
  // Every change is synced by the code that made it or replaced by the next
  // input's writers, so the requests are dropped undelivered.
  QCoreApplication::sendPostedEvents();
  return 0;
}
