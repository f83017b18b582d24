// The settings files are outside input: other programs, other accounts'
// processes (the shared stores) and people with an editor write them. Each
// input is a list of texts separated by the byte 0x1e; the texts are
// written, in turn, under every key the configuration reads, in every store
// that holds it. A configuration of the remote host then runs its getters:
// every input the ones each decoding texts of their own, one input in eight,
// which the input chooses, also those that repeat another's decode and the
// setters that read first (see Selection). A crash, a sanitizer report or an
// escaping exception is a finding.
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
#include <QVariant>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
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

bool isHexDigit(char16_t c)
{
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A text in the form the settings library's INI reader takes verbatim:
// quoted, with quotes, backslashes, control and non-ASCII characters as
// four-digit \x escapes (a hex digit right after one is escaped too, or the
// reader would take it into the escape), and a leading "@" doubled, which the
// reader would otherwise take for a typed value. writerReadsBack checks at
// start-up that the library reads every kind of text back unchanged. Each
// text of an input is quoted once, though it is written under many keys.
std::string quoted(const std::string& text)
{
  const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  std::string result;
  result.reserve(text.size() + 2);
  result += '"';
  if (value.startsWith(u'@')) result += '@';
  bool afterEscape = false;
  for (const QChar qc : value) {
    const char16_t c = qc.unicode();
    if (c < 0x20 || c >= 0x7f || c == u'"' || c == u'\\' || (afterEscape && isHexDigit(c))) {
      static constexpr char kHex[] = "0123456789abcdef";
      const char escaped[] = {'\\', 'x', kHex[(c >> 12) & 0xf], kHex[(c >> 8) & 0xf], kHex[(c >> 4) & 0xf],
                              kHex[c & 0xf]};
      result.append(escaped, sizeof escaped);
      afterEscape = true;
    } else {
      result += static_cast<char>(c);
      afterEscape = false;
    }
  }
  result += '"';
  return result;
}

std::vector<std::string> quotedAll(const std::vector<std::string>& texts)
{
  std::vector<std::string> result;
  result.reserve(texts.size());
  for (const std::string& text : texts) result.push_back(quoted(text));
  return result;
}

// Writes one settings file as another program or a person with an editor
// would: the whole file at once, in the settings library's INI form, without
// its lock and temporary file, so that the configuration's sync finds a file
// changed on disk and reads it. The texts come quoted (see quoted).
class Writer {
public:
  template <std::size_t N>
  Writer(std::string file, const char* const (&keys)[N]) : mFile(std::move(file))
  {
    for (std::size_t i = 0; i < N; ++i) {
      const std::string key(keys[i]);
      const std::size_t slash = key.find('/');
      const std::string section = slash == std::string::npos ? std::string("General") : key.substr(0, slash);
      auto it = std::find_if(mSections.begin(), mSections.end(),
                             [&](const Section& s) { return s.name == section; });
      if (it == mSections.end()) it = mSections.insert(mSections.end(), Section{section, {}});
      it->keys.emplace_back(i, slash == std::string::npos ? key : key.substr(slash + 1));
    }
    mKeyCount = N;
  }

  void write(const std::vector<std::string>& quotedTexts, std::size_t& next)
  {
    mText.clear();
    for (const Section& section : mSections) {
      mText += '[';
      mText += section.name;
      mText += "]\n";
      for (const auto& [index, name] : section.keys) {
        mText += name;
        mText += '=';
        mText += quotedTexts[(next + index) % quotedTexts.size()];
        mText += '\n';
      }
    }
    next += mKeyCount;
    const int fd = ::open(mFile.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) fail("cannot be opened");
    for (std::size_t at = 0; at < mText.size();) {
      const ssize_t n = ::write(fd, mText.data() + at, mText.size() - at);
      if (n <= 0) fail("cannot be written");
      at += static_cast<std::size_t>(n);
    }
    // The library takes a file in again only when its size or modification
    // time (in milliseconds) differs from what it read last; inputs come
    // faster than that and often keep the size. Every write therefore gets a
    // time of its own, whole seconds apart and long past, so that it differs
    // from every earlier one and from the times of the product's own writes.
    static std::int64_t written = 0;
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(kFirstStamp + ++written), 0}};
    if (::futimens(fd, times) != 0) fail("cannot be stamped");
    ::close(fd);
  }

private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::size_t, std::string>> keys;
  };
  static constexpr std::int64_t kFirstStamp = 1000000000;

  [[noreturn]] void fail(const char* what) const
  {
    std::fprintf(stderr, "the settings file '%s' %s\n", mFile.c_str(), what);
    std::abort();
  }

  std::string mFile;
  std::vector<Section> mSections;
  std::size_t mKeyCount = 0;
  std::string mText;
};

// The writer's escaping is only right if the settings library reads each
// text back as it was given; a text that came back changed would silently
// fuzz other values than the inputs hold. Checked once, on texts of every
// kind the escaping treats apart.
void writerReadsBack()
{
  const char* const keys[] = {"plain", "group/inner"};
  const std::vector<std::string> texts = {"", "text", " lead and trail ", "a,b", "x;y", "k=v", "\"q\"",
                                          "back\\slash", "\\x41", "@Variant(int)", "@@", "@", "[General]",
                                          std::string("nul\0F", 5), "\x01\x1f" "F\x7f", "line\nnext\r",
                                          "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xff\xfe bad", "0x1e"};
  const std::string file = std::string(std::getenv("TMPDIR")) + "/writer-check.ini";
  std::FILE* made = std::fopen(file.c_str(), "w");
  if (!made) std::abort();
  std::fclose(made);
  Writer writer(file, keys);
  const std::vector<std::string> quotedTexts = quotedAll(texts);
  for (std::size_t next = 0; next < texts.size();) {
    const std::size_t first = next;
    writer.write(quotedTexts, next);
    const QSettings reader(QString::fromStdString(file), QSettings::IniFormat);
    for (std::size_t k = 0; k < 2; ++k) {
      const std::string& text = texts[(first + k) % texts.size()];
      const QVariant read = reader.value(QLatin1String(keys[k]));
      if (read.typeId() != QMetaType::QString ||
          read.toString() != QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))) {
        std::fprintf(stderr, "the settings library reads the written text '%s' back as '%s'\n", text.c_str(),
                     read.toString().toUtf8().constData());
        std::abort();
      }
    }
  }
  std::remove(file.c_str());
}

// What an input runs besides the getters that read without syncing. One
// input in eight runs everything: the four getters that sync first, the
// switch tests with both candidates and the setters that read before they
// write. The others skip what repeats a decode that every input makes:
// - the setters rewrite a store and sync it, costing as much as all getters
//   together, and decode what the getters decode;
// - a getter that syncs first finds nothing new once one has synced, and the
//   four decode the remote-host texts as their neighbours do (a switch as a
//   bool, a password as getComputerAccessPassword does); one of them, chosen
//   by the input, runs;
// - the switch tests decode the stored server address as getServerAddress
//   does; one candidate, chosen by the input, is compared with.
// The choice is the sum of the input's bytes: a mutation anywhere changes it,
// so a mutated input does everything no more often than one in eight,
// however many of the inputs kept in the corpus do.
class Selection {
public:
  Selection(const std::uint8_t* data, std::size_t size)
  {
    for (std::size_t i = 0; i < size; ++i) mSum += data[i];
  }
  bool everything() const { return mSum % 8 == 0; }
  std::size_t syncingGetter() const { return (mSum / 8) % 4; }
  std::size_t candidate() const { return (mSum / 32) % 2; }

private:
  std::size_t mSum = 0;
};

// Each takes in, with its sync, what was written since the last one.
void (*const kSyncingGetters[])(dm::Configuration_w_Qt&) = {
    [](dm::Configuration_w_Qt& c) { (void)c.passwordForSettingsDialogRequested(); },
    [](dm::Configuration_w_Qt& c) { (void)c.getSettingsAccessPassword(); },
    [](dm::Configuration_w_Qt& c) { (void)c.getAllowRemoteAccess(); },
    [](dm::Configuration_w_Qt& c) { (void)c.getPrintKeyForSupportRequest(); },
};

void wouldSwitch(dm::Configuration_w_Qt& c, const dm::Url_w_SSH_Auth& candidate)
{
  (void)c.wouldSwitchToBrevantaServer(candidate);
  (void)c.wouldSwitchFromBrevantaServer(candidate);
  (void)c.wouldSwitchToCustomerServer(candidate);
  (void)c.wouldSwitchFromCustomerServer(candidate);
}

// The files were written just before: the first getter syncs first, which
// takes them in as the program's own sync takes in what other processes
// wrote, so every later getter reads this input's texts.
void readEverything(dm::Configuration_w_Qt& c, const Selection& selection,
                    const std::vector<dm::Url_w_SSH_Auth>& candidates)
{
  const bool everything = selection.everything();
  for (std::size_t i = 0; i < std::size(kSyncingGetters); ++i)
    if (everything || i == selection.syncingGetter()) kSyncingGetters[i](c);
  (void)c.getComputerIdentity();
  (void)c.getComputerSecret();
  (void)c.ignoredUpdateVersion().asString();
  (void)c.getServerAddress().toEscapedString();
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (everything || i == selection.candidate()) wouldSwitch(c, candidates[i]);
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
  (void)c.isLoggingToFileEnabled();
  (void)c.getAutomaticActivateZUD();
  (void)c.minimizeClientModuleAtEnterSession();
  (void)c.minimizeRH_ModuleAtEnterSession();
  (void)c.getWorkspaceSortedColumn(-1);
  (void)c.sortOrder();
  if (!everything) return;
  // The setters that read what is stored before writing.
  c.selectWorkingServer(candidates[1]);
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
// and the writers of the five files. Every input writes every file anew,
// and the configuration takes the files in with the sync of the input's
// first getter, as it takes in what other processes wrote; so what it reads
// for an input is that input's alone.
//
// Two kinds of files every installed computer has are put in place first:
// - the SSH client key, a deployment file; without it each of the reads
//   of the server address an input makes looks for it again and logs its
//   absence;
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
    writerReadsBack();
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
  // A valid customer server, and an invalid address (which selectWorkingServer
  // is given too, so that it falls back to the stored or the default server).
  const std::vector<dm::Url_w_SSH_Auth> candidates{dm::Url_w_SSH_Auth("https://own.example:443"),
                                                   dm::Url_w_SSH_Auth("")};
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
  std::size_t next = 0;
  const std::vector<std::string> quotedTexts = quotedAll(textsOf(data, size));
  for (const std::unique_ptr<Writer>& writer : w.writers) writer->write(quotedTexts, next);
  const Selection selection(data, size);
  readEverything(*w.config, selection, w.candidates);
  if (selection.everything()) {
    // What the setters changed is written now, as the program's event loop
    // would write it after this piece of work; left pending, it would be
    // merged into the next input's files when they are taken in. The
    // getters change nothing, so without the setters nothing is pending.
    w.config->sync();
    // A store with changes posts itself a request to write them, which only
    // an event loop would deliver; without one they would pile up input by
    // input. The sync above has written them, so the requests are dropped
    // undelivered.
    QCoreApplication::sendPostedEvents();
  }
  w.main.drain();
  return 0;
}
