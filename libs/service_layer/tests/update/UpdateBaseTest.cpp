// The updaters' network base: locations to URLs, zipped descriptions,
// description fetches and file downloads against the local service over
// HTTP and HTTPS, redirects and their bounds, cancelling, target folders and
// names, failed writes, large bodies on their way to disk and cut
// connections, the operation count and what a destroyed object still
// receives.
#include "update/UpdateDownloadFixture.h"
// After the services' headers: Qt's "emit" macro would rewrite their signals.
#include "LogCapture.h"
#include "deflate/MemUnZip.h"
#include "io/Path.h"
#include "network/NetworkMemoryCache.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtNetwork/QNetworkReply>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <random>

namespace {

using service::UpdateBase;
using service::testing::Outcome;
using service::testing::TestUpdater;
using service::testing::UpdateDownloadFixture;

class UpdateBaseTest : public UpdateDownloadFixture {};

struct Entry {
  std::string name;
  std::string content;
};

// A zip archive in memory; `stored` keeps the entries uncompressed.
std::string zipOf(const std::vector<Entry>& entries, bool stored = false)
{
  hx::deflate::MemUnZip memory(std::string{});
  memory.init();
  zipFile archive = zipOpen2("fromMemory", APPEND_STATUS_CREATE, nullptr, memory.table());
  EXPECT_NE(archive, nullptr);
  for (const Entry& entry : entries) {
    zip_fileinfo info{};
    EXPECT_EQ(zipOpenNewFileInZip(archive, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  stored ? 0 : Z_DEFLATED, stored ? 0 : Z_DEFAULT_COMPRESSION),
              ZIP_OK);
    EXPECT_EQ(zipWriteInFileInZip(archive, entry.content.data(), static_cast<unsigned>(entry.content.size())), ZIP_OK);
    EXPECT_EQ(zipCloseFileInZip(archive), ZIP_OK);
  }
  EXPECT_EQ(zipClose(archive, nullptr), ZIP_OK);
  return std::string(memory.bytes.begin(), memory.bytes.end());
}

// A reply that only carries a URL, for the naming of target files.
class UrlReply : public QNetworkReply {
public:
  explicit UrlReply(const QUrl& url) { setUrl(url); }
  void abort() override {}
  qint64 readData(char*, qint64) override { return -1; }
};

TEST(UpdateBaseUnitTest, LocationsBecomeTheUrlsRequested)
{
  const std::string cwd = QDir::currentPath().toStdString();
  struct Row {
    std::string location;
    std::string url;
  };
  const Row rows[] = {
      {"/Users/Shared/update.xml", "file://localhost/Users/Shared/update.xml"},
      {"/a/b/../c/./update.xml", "file://localhost/a/c/update.xml"},
      {"relative/update.xml", "file://localhost" + cwd + "/relative/update.xml"},
      {"file:///srv/update.xml", "file://localhost/srv/update.xml"},
      {"https://127.0.0.1:8443/update.xml", "https://127.0.0.1:8443/update.xml"},
      {"https://updates.example/u.zip", "https://updates.example/u.zip"},
      {"http://updates.example:81/u.xml?x=1", "http://updates.example:81/u.xml?x=1"},
      {"127.0.0.1:8080/update.xml", "http://127.0.0.1:8080/update.xml"},
  };
  const TestUpdater updater;
  for (const Row& row : rows)
    EXPECT_EQ(updater.makeFileUrlAbsolute(row.location).toString().toStdString(), row.url) << row.location;
}

TEST(UpdateBaseUnitTest, TryUnzipTakesTheFirstFileWithinItsBound)
{
  std::string damaged = zipOf({{"update.xml", std::string(200, 'x')}}, true);
  damaged[damaged.find("xxxx")] = 'y';  // the stored bytes no longer fit their checksum
  const std::string oversized = zipOf({{"huge.xml", std::string(UpdateBase::cMaxUnzippedBytes + 1, ' ')}});
  struct Row {
    const char* what;
    std::string bytes;
    hx::ErrorID result;
    std::string after;  // empty: unchanged
  };
  const Row rows[] = {
      {"zip", zipOf({{"update.xml", "<updateinfo/>"}, {"other.xml", "<other/>"}}), hx::NoError, "<updateinfo/>"},
      {"plain", "<updateinfo/>", hx::NoError, ""},
      {"three bytes", "PK\x03", hx::NoError, ""},
      {"broken", std::string("PK\x03\x04", 4) + "not really an archive", static_cast<hx::ErrorID>(UNZ_BADZIPFILE), ""},
      {"bad checksum", damaged, static_cast<hx::ErrorID>(UNZ_CRCERROR), ""},
      {"oversized", oversized, hx::hx_WrongFormat, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string bytes = row.bytes;
    EXPECT_EQ(UpdateBase::tryUnzip(bytes), row.result);
    EXPECT_EQ(bytes, row.after.empty() ? row.bytes : row.after);
  }
}

TEST(UpdateBaseUnitTest, TargetNamesAreTheLastPathSegmentAndUnsafeOnesAreRefused)
{
  const std::string folder = norvale::testing::testFolder() + "/t";
  const std::string canonical = hx::io::Path(folder, false).GetCanonicalPath();
  struct Row {
    const char* url;
    std::string path;  // empty: refused
  };
  const Row rows[] = {
      {"http://h/a/x.zip?a=1", canonical + "x.zip"},
      {"https://h/a/na%20me.zip#part", canonical + "na me.zip"},
      {"http://h/a/", ""},
      {"http://h", ""},
      {"http://h/a/.", ""},
      {"http://h/a/%2e%2e", ""},
      {"http://h/a%2Fb", ""},
      {"http://h/a%00b", ""},
  };
  const TestUpdater updater;
  for (const Row& row : rows) {
    UrlReply reply{QUrl(QString::fromLatin1(row.url))};
    EXPECT_EQ(updater.createTargetFileName(&reply, folder), row.path) << row.url;
  }
}

TEST(UpdateBaseUnitTest, DoneWhenEveryStartedOperationFinished)
{
  TestUpdater updater;
  EXPECT_FALSE(updater.done());
  updater.initState();
  updater.initState();
  EXPECT_FALSE(updater.done());
  ++updater.mFinished;
  EXPECT_FALSE(updater.done());
  ++updater.mFinished;
  EXPECT_TRUE(updater.done());
  EXPECT_EQ(updater.mStarted, 2u);
}

TEST(UpdateBaseUnitTest, EntryPointsCompareWithAnyVersion)
{
  using EntryPoint = service::IUpdateComponent::EntryPoint;
  const EntryPoint base{"/p/app", tirem::VersionInfo("15.1"), "-x"};
  struct Row {
    EntryPoint other;
    bool equal;
  };
  const Row rows[] = {
      {{"/p/app", tirem::VersionInfo("15.1.0.0"), "-x"}, true},
      {{"/p/app", tirem::VersionInfo("*"), "-x"}, true},
      {{"/p/app", tirem::VersionInfo("15.2"), "-x"}, false},
      {{"/p/other", tirem::VersionInfo("15.1"), "-x"}, false},
      {{"/p/app", tirem::VersionInfo("15.1"), ""}, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(base == row.other, row.equal) << row.other.mPath << " " << row.other.mVersion;
    EXPECT_EQ(row.other == base, row.equal);
  }
}

TEST_F(UpdateBaseTest, DescriptionsArriveOverHttpAndHttpsAndZippedOnesUnpacked)
{
  const std::string description = "<updateinfo><packages/></updateinfo>";
  putFile("update.xml", description);
  putFile("update.zip", zipOf({{"inner.xml", description}, {"second.xml", "<no/>"}}));
  putFile("broken.zip", std::string("PK\x03\x04", 4) + "garbage");
  struct Row {
    std::string location;
    std::string text;
    hx::ErrorID error;
  };
  const Row rows[] = {
      {http("/update.xml"), description, hx::NoError},
      {https("/update.xml"), description, hx::NoError},
      {https("/update.zip"), description, hx::NoError},
      {http("/broken.zip"), "", static_cast<hx::ErrorID>(UNZ_BADZIPFILE)},
      {http("/missing.xml"), "", hx::sl_ServerNotFound},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.location);
    const Outcome outcome = fetch(row.location);
    spinFor(20);
    ASSERT_EQ(outcome.reports(), 1u);
    if (row.error == hx::NoError)
      EXPECT_EQ(outcome.results, std::vector<std::string>{row.text});
    else
      EXPECT_EQ(outcome.errors, std::vector<hx::ErrorID>{row.error});
  }
  const auto seen = requests();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), std::pair<std::string, bool>("/update.zip", true)), 1)
      << "https stays https";

  Outcome empty;
  startFetch("", empty);
  EXPECT_EQ(empty.errors, std::vector<hx::ErrorID>{hx::hx_WrongParameter}) << "inside the call";
}

TEST_F(UpdateBaseTest, ADownloadWritesTheFileWithProgress)
{
  const std::string archive = zipOf({{"app", std::string(100000, 'a')}}, true);
  putFile("pkg/app.zip", archive);
  const Outcome outcome = download(https("/pkg/app.zip?build=7"), target + "/new/levels");
  ASSERT_EQ(outcome.results.size(), 1u);
  EXPECT_TRUE(outcome.errors.empty());
  const std::string written = outcome.results[0];
  EXPECT_EQ(written, hx::io::Path(target + "/new/levels", false).GetCanonicalPath() + "app.zip");
  EXPECT_EQ(readFile(written), archive);
  ASSERT_FALSE(outcome.progress.empty());
  EXPECT_EQ(outcome.progress.back(),
            (std::pair<long long, long long>(static_cast<long long>(archive.size()), static_cast<long long>(archive.size()))));
  EXPECT_TRUE(updater->mRunningReplies.empty());

  // The same name again replaces the file.
  putFile("other/app.zip", "newer");
  const Outcome again = download(http("/other/app.zip"), target + "/new/levels");
  ASSERT_EQ(again.results, std::vector<std::string>{written});
  EXPECT_EQ(readFile(written), "newer");
}

TEST_F(UpdateBaseTest, ARedirectIsFollowedOnceUnderTheFinalName)
{
  putFile("sub/final.zip", "final bytes");
  ASSERT_TRUE(script(R"("path":"/start.zip","status":302,"location":"sub/final.zip?x=1")"));
  const Outcome outcome = download(http("/start.zip"));
  spinFor(50);
  ASSERT_EQ(outcome.reports(), 1u);
  ASSERT_EQ(outcome.results.size(), 1u);
  EXPECT_EQ(std::filesystem::path(outcome.results[0]).filename(), "final.zip");
  EXPECT_EQ(readFile(outcome.results[0]), "final bytes");
  EXPECT_EQ(entries(target), std::vector<std::string>{"final.zip"});

  // Ten redirects in a row are followed.
  for (int i = 1; i <= 10; ++i) {
    const std::string next = i == 10 ? "/sub/final.zip" : "/ten" + std::to_string(i + 1);
    ASSERT_TRUE(script(R"("path":"/ten)" + std::to_string(i) + R"(","status":302,"location":")" + next + R"(")"));
  }
  EXPECT_EQ(download(http("/ten1")).results.size(), 1u);
}

TEST_F(UpdateBaseTest, RedirectLoopsLongChainsAndOtherSchemesAreRefused)
{
  const std::string local = files + "/secret.txt";
  putFile("secret.txt", "must not be copied");
  for (int i = 1; i <= 11; ++i) {
    const std::string next = i == 11 ? "/secret.txt" : "/hop" + std::to_string(i + 1);
    ASSERT_TRUE(script(R"("path":"/hop)" + std::to_string(i) + R"(","status":302,"location":")" + next + R"(")"));
  }
  ASSERT_TRUE(script(R"("path":"/loop","status":302,"location":"/loop")"));
  ASSERT_TRUE(script(R"("path":"/tofile","status":302,"location":"file://)" + local + R"(")"));
  ASSERT_TRUE(script(R"("path":"/toftp","status":301,"location":"ftp://127.0.0.1/secret.txt")"));
  for (const char* path : {"/loop", "/hop1", "/tofile", "/toftp"}) {
    SCOPED_TRACE(path);
    const Outcome outcome = download(http(path));
    spinFor(20);
    EXPECT_EQ(outcome.errors, std::vector<hx::ErrorID>{hx::sl_UnsupportedProtocol});
    EXPECT_TRUE(outcome.results.empty());
  }
  EXPECT_TRUE(entries(target).empty()) << "nothing was written";
  EXPECT_TRUE(updater->mRunningReplies.empty());
}

TEST_F(UpdateBaseTest, CancelUpdateEndsEveryRunningDownload)
{
  for (const char* path : {"/slow1.zip", "/slow2.zip", "/slow3.zip"})
    ASSERT_TRUE(script(std::string(R"("path":")") + path + R"(","generatedBytes":10,"delayMs":5000)"));
  Outcome outcomes[3];
  startDownload(target, http("/slow1.zip"), outcomes[0]);
  startDownload(target, http("/slow2.zip"), outcomes[1]);
  startDownload(target, http("/slow3.zip"), outcomes[2]);
  ASSERT_TRUE(spinUntil([&] { return requests().size() == 3; }));
  ASSERT_EQ(updater->mRunningReplies.size(), 3u);

  norvale::testing::LogCapture log;
  updater->cancelUpdate();
  for (const Outcome& outcome : outcomes) {
    EXPECT_EQ(outcome.errors, std::vector<hx::ErrorID>{hx::sl_ApplicationCancelsPackage});
    EXPECT_TRUE(outcome.results.empty());
  }
  EXPECT_TRUE(updater->mRunningReplies.empty());
  EXPECT_EQ(log.linesWith("network error downloading '").size(), 3u);
  spinFor(100);
  for (const Outcome& outcome : outcomes) EXPECT_EQ(outcome.reports(), 1u);
  EXPECT_TRUE(entries(target).empty());
}

TEST_F(UpdateBaseTest, CancellingOneUrlEndsOnlyThatDownloadAndMissesARedirectedOne)
{
  for (const char* path : {"/slow1.zip", "/slow2.zip"})
    ASSERT_TRUE(script(std::string(R"("path":")") + path + R"(","generatedBytes":10,"delayMs":5000)"));
  ASSERT_TRUE(script(R"("path":"/moved.zip","status":302,"location":"/slow2.zip")"));
  Outcome first, moved;
  startDownload(target, http("/slow1.zip"), first);
  startDownload(target, http("/moved.zip"), moved);
  // The redirected download runs under its new URL once /slow2.zip is asked.
  ASSERT_TRUE(spinUntil([&] {
    const auto seen = requests();
    return std::count_if(seen.begin(), seen.end(), [](const auto& r) { return r.first == "/slow2.zip"; }) == 1 &&
           std::count_if(seen.begin(), seen.end(), [](const auto& r) { return r.first == "/slow1.zip"; }) == 1;
  }));

  updater->cancelUpdate(sl::Url(http("/moved.zip")));
  EXPECT_EQ(moved.reports(), 0u);
  EXPECT_EQ(updater->mRunningReplies.size(), 2u);

  updater->cancelUpdate(sl::Url(http("/slow1.zip")));
  EXPECT_EQ(first.errors, std::vector<hx::ErrorID>{hx::sl_ApplicationCancelsPackage});
  EXPECT_EQ(moved.reports(), 0u);
  ASSERT_EQ(updater->mRunningReplies.size(), 1u);
  EXPECT_EQ(updater->mRunningReplies.begin()->first->url().toString().toStdString(), http("/slow2.zip"));

  updater->cancelUpdate(sl::Url(http("/slow2.zip")));
  EXPECT_EQ(moved.errors, std::vector<hx::ErrorID>{hx::sl_ApplicationCancelsPackage});
  EXPECT_TRUE(updater->mRunningReplies.empty());
}

TEST_F(UpdateBaseTest, EmptyLocationsAndUncreatableFoldersFailInsideTheCall)
{
  Outcome empty;
  startDownload(target, "", empty);
  EXPECT_EQ(empty.errors, std::vector<hx::ErrorID>{hx::hx_WrongParameter});

  putFile("blocker", "a file where a folder should be");
  Outcome blocked;
  startDownload(files + "/blocker/sub", http("/blocker"), blocked);
  ASSERT_EQ(blocked.errors.size(), 1u);
  EXPECT_NE(blocked.errors[0], hx::NoError);
  EXPECT_TRUE(updater->mRunningReplies.empty());
  spinFor(50);
  EXPECT_EQ(blocked.reports(), 1u);
}

TEST_F(UpdateBaseTest, AnUnwritableTargetGivesCouldNotWriteFileAndNoFile)
{
  putFile("app.zip", "content");
  // A folder under the target's name: the file can never be put there.
  std::filesystem::create_directories(target + "/app.zip");
  norvale::testing::LogCapture log;
  const Outcome outcome = download(http("/app.zip"));
  EXPECT_EQ(outcome.errors, std::vector<hx::ErrorID>{hx::hx_CouldNotWriteFile});
  EXPECT_TRUE(outcome.results.empty());
  EXPECT_TRUE(std::filesystem::is_directory(target + "/app.zip"));
  EXPECT_EQ(entries(target), std::vector<std::string>{"app.zip"}) << "no temporary file is left";
  EXPECT_FALSE(log.linesWith("downloaded content").empty());
}

TEST_F(UpdateBaseTest, AShortWriteLeavesNoFile)
{
  ASSERT_TRUE(script(R"("path":"/big.bin","generatedBytes":1048576)"));
  std::filesystem::create_directories(target);
  // Files of this process may grow to 64 KiB; a longer write fails (EFBIG)
  // instead of raising SIGXFSZ.
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Outcome outcome = download(http("/big.bin"));
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(outcome.errors, std::vector<hx::ErrorID>{hx::hx_CouldNotWriteFile});
  EXPECT_TRUE(outcome.results.empty());
  EXPECT_TRUE(entries(target).empty()) << "neither the file nor its temporary remains";
}

// The SHA-256 of a file's bytes; empty when it cannot be read.
QByteArray sha256Of(const std::string& path)
{
  QFile file(QString::fromStdString(path));
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) return QByteArray();
  return hash.result();
}

TEST_F(UpdateBaseTest, ALargeDownloadArrivesByteExactAndStaysOutOfTheCache)
{
  // Random bytes: a piece lost, doubled or moved shows in the hash.
  std::string bytes(64 * 1024 * 1024, '\0');
  std::mt19937_64 random(135);
  for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    const std::uint64_t word = random();
    std::memcpy(bytes.data() + at, &word, 8);
  }
  putFile("big/archive.bin", bytes);
  bytes.clear();
  bytes.shrink_to_fit();
  const Outcome outcome = download(http("/big/archive.bin"));
  ASSERT_EQ(outcome.results.size(), 1u);
  EXPECT_TRUE(outcome.errors.empty());
  EXPECT_EQ(std::filesystem::file_size(outcome.results[0]), 64u * 1024 * 1024);
  EXPECT_EQ(sha256Of(outcome.results[0]).toHex().toStdString(), sha256Of(files + "/big/archive.bin").toHex().toStdString());
  EXPECT_EQ(entries(target), std::vector<std::string>{"archive.bin"});
  // Not kept whole in memory once written.
  const SmartPtr<service::WebAccessService> web = updater->networkAccessService();
  ASSERT_TRUE(web);
  std::unique_ptr<QIODevice> cached(web->cache()->data(QUrl(QString::fromStdString(http("/big/archive.bin")))));
  EXPECT_EQ(cached, nullptr) << "the download went into the network cache";
}

TEST_F(UpdateBaseTest, TheBodyGoesToDiskAsItArrivesAndACutLeavesNoFile)
{
  ASSERT_TRUE(script(R"("path":"/cut.bin","generatedBytes":8388608,"bytesPerSecond":1048576)"));
  Outcome outcome;
  startDownload(target, http("/cut.bin"), outcome);
  // The bytes in files this process holds open in the target folder: the
  // temporary may have no name there (O_TMPFILE) until it is complete.
  const auto written = [&] {
    std::uintmax_t size = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      const std::string opened = std::filesystem::read_symlink(fd.path(), error).string();
      struct stat info {};
      if (!error && opened.rfind(target + "/", 0) == 0 && ::stat(fd.path().c_str(), &info) == 0)
        size += static_cast<std::uintmax_t>(info.st_size);
    }
    return size;
  };
  ASSERT_TRUE(spinUntil([&] { return written() >= 64 * 1024 || outcome.reports() > 0; }));
  EXPECT_EQ(outcome.reports(), 0u);
  EXPECT_GE(written(), 64u * 1024) << "nothing reached the disk before the end";
  const std::vector<std::string> meanwhile = entries(target);
  EXPECT_EQ(std::count(meanwhile.begin(), meanwhile.end(), "cut.bin"), 0) << "the file's name came before its end";

  // The connection breaks off in the middle of the body.
  service->process().signal(SIGKILL);
  ASSERT_TRUE(spinUntil([&] { return outcome.reports() > 0; }));
  spinFor(50);
  ASSERT_EQ(outcome.errors.size(), 1u);
  EXPECT_NE(outcome.errors[0], hx::NoError);
  EXPECT_TRUE(outcome.results.empty());
  EXPECT_TRUE(entries(target).empty()) << "neither a file claimed complete nor its temporary remains";
  EXPECT_TRUE(updater->mRunningReplies.empty());
}

TEST_F(UpdateBaseTest, ADestroyedObjectReceivesNothingFromRunningTransfers)
{
  ASSERT_TRUE(script(R"("path":"/late.xml","generatedBytes":10,"delayMs":300)"));
  ASSERT_TRUE(script(R"("path":"/late.zip","generatedBytes":10,"delayMs":300)"));
  Outcome fetched, downloaded;
  startFetch(http("/late.xml"), fetched);
  startDownload(target, http("/late.zip"), downloaded);
  ASSERT_TRUE(spinUntil([&] { return requests().size() == 2; }));
  updater.reset();
  spinFor(800);
  EXPECT_EQ(fetched.reports(), 0u);
  EXPECT_EQ(downloaded.reports(), 0u);
  EXPECT_TRUE(entries(target).empty());
}

}  // namespace
