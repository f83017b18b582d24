// S3 storage against the local service: the signing calls go through the
// real RPC service to its "s3::sign_request" (real SigV4), the HTTP requests
// through the web access service and the SOCKS5 front to its S3 endpoint,
// which checks the signatures and keeps the objects. Pictures scaled to PNG
// under the avatar's digest and readable anonymously afterwards, files
// under their name, the exact sign params, the User-Agent, https kept,
// failures of either step, deletion, progress, and, with a scripted link,
// a non-text signing result and a signed URL after shutdown.
#include "BasicServiceText.h"
#include "io/Path.h"
#include "network/WebAccessService.h"
#include "rpc/RpcServiceImpl.h"
#include "s3/S3Service.h"
#include "service/ServiceRepository.h"
#include "support/FileTesting.h"
#include "support/ForwardingDoubles.h"
#include "support/RpcServiceFixture.h"
#include "support/TestPki.h"
#include "TestFolders.h"
#include "transport/CACertStore.h"
// After the services' headers: Qt's "emit" macro would rewrite their signals.
#include "support/EventLoopWaits.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtGui/QImage>

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using service::S3Service;

constexpr const char* cBucket = "norvale-local";

// The network of the tests with the bucket's name.
class BucketNetwork : public service::testing::FakeNetwork {
public:
  std::string getS3BucketName() const override { return cBucket; }
};

// The RPC service on the Qt main thread that hands every call to the real
// one on its owner thread and brings the answers back here.
class RelayRpc : public service::testing::FakeRpc {
public:
  using Run = std::function<void(const std::function<void()>&)>;
  RelayRpc(Run onOwner, SmartPtr<service::RpcService> real) : mOnOwner(std::move(onOwner)), mReal(std::move(real)) {}
  void rpc2server(const std::string& method, const std::string& params, const ResultCallback& onResult,
                  const ErrorCallback& onError) override
  {
    QObject* here = QCoreApplication::instance();
    mOnOwner([this, here, method, params, onResult, onError] {
      mReal->rpc2server(
          method, params,
          [here, onResult](const std::string& text) {
            QMetaObject::invokeMethod(here, [onResult, text] { onResult(text); }, Qt::QueuedConnection);
          },
          [here, onError](hx::ErrorID error) {
            QMetaObject::invokeMethod(here, [onError, error] { onError(error); }, Qt::QueuedConnection);
          });
    });
  }

private:
  Run mOnOwner;
  SmartPtr<service::RpcService> mReal;
};

// What one operation reported.
struct Report {
  int ok = 0;
  std::vector<hx::ErrorID> errors;
  std::vector<std::pair<long long, long long>> progress;
  int ends() const { return ok + static_cast<int>(errors.size()); }
};

using norvale::testing::readFile;

std::string lower(std::string text)
{
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

class S3ServiceTest : public service::testing::RpcServiceFixture {
protected:
  virtual std::string scheme() const { return "http"; }
  std::vector<std::string> serviceArguments() override
  {
    const std::string root = norvale::testing::testFolder();
    const nsvc::test::TestPki pki = nsvc::test::makeTestPki(root, "s3", "s3.nsvc.test");
    sl::CACertStore::setServiceRootCAFile(pki.caFile);
    std::ofstream(root + "/s3-secret") << "test-secret-" << ::getpid() << "\n";
    std::vector<std::string> arguments{"--cert",          pki.certificateFile, "--key",          pki.privateKeyFile,
                                       "--s3-access-key", "AKIATESTNORVALE",   "--s3-secret-file", root + "/s3-secret",
                                       "--s3-url-scheme", scheme()};
    // Without a plain listener a request that left https would find none.
    if (scheme() == "https") arguments.insert(arguments.end(), {"--s3-port", "-1"});
    return arguments;
  }
  void SetUp() override
  {
    RpcServiceFixture::SetUp();
    makeRegistry();
    ASSERT_TRUE(connectRpc());
    bucketNetwork = new BucketNetwork;
    bucketNetwork->setSocks5(sl::Url("127.0.0.1", service->port("socks5")));
    main = std::make_unique<service::ServiceRepository>();
    main->registerType(service::testing::FakeNetwork::cServiceName, SmartPtr<service::Service>(bucketNetwork.get()));
    main->registerType<service::WebAccessService>();
    const SmartPtr<service::RpcService> real(rpc.get());
    main->registerType(service::RpcService::cServiceName,
                       SmartPtr<service::Service>(new RelayRpc([this](const std::function<void()>& fn) { onOwner(fn); },
                                                               real)));
    main->registerType<S3Service>();
    s3 = main->instance<S3Service>();
    ASSERT_TRUE(s3);
  }
  void TearDown() override
  {
    s3.reset();
    main.reset();
    bucketNetwork.reset();
    RpcServiceFixture::TearDown();
  }

  json::value command(const std::string& line) { return json::parse(service->command(line)); }
  std::vector<std::string> signParams()
  {
    std::vector<std::string> found;
    const json::value answer = command(R"({"cmd":"s3.calls"})");
    for (const json::value& call : answer.at("calls").as_array())
      found.emplace_back(call.at("params").as_string());
    return found;
  }
  json::array objects() { return command(R"({"cmd":"s3.objects"})").at("objects").as_array(); }
  json::array storageRequests() { return command(R"({"cmd":"s3.requests"})").at("requests").as_array(); }
  static std::string signed3(const std::string& operation, const std::string& key, const std::string& acl = "")
  {
    return "[\"" + operation + "\",[" + (acl.empty() ? "" : "[\"ACL\",\"" + acl + "\"],") + "[\"Bucket\",\"" +
           cBucket + "\"],[\"Key\",\"" + key + "\"]]]";
  }

  S3Service::OkCallback okOf(Report& report)
  {
    return [&report] { ++report.ok; };
  }
  S3Service::UpdateCallback errorOf(Report& report)
  {
    return [&report](hx::ErrorID error) { report.errors.push_back(error); };
  }
  S3Service::ProgressCallback progressOf(Report& report)
  {
    return [&report](long long sent, long long total) { report.progress.emplace_back(sent, total); };
  }
  // Runs until the report ended, and a little longer to see a second end.
  void finish(const Report& report)
  {
    ASSERT_TRUE(service::testing::spinUntil([&] { return report.ends() > 0; }, 15000));
    service::testing::spinFor(100);
    EXPECT_EQ(report.ends(), 1);
  }

  int argc = 1;
  char name[8] = "s3test";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  SmartPtr<BucketNetwork> bucketNetwork;
  std::unique_ptr<service::ServiceRepository> main;
  SmartPtr<S3Service> s3;
};

TEST_F(S3ServiceTest, APictureIsStoredScaledAsPngUnderItsDigestAndThenPublic)
{
  const std::string picture = norvale::testing::testFolder() + "/avatar.jpg";
  QImage source(400, 300, QImage::Format_RGB32);
  source.fill(Qt::darkCyan);
  ASSERT_TRUE(source.save(QString::fromStdString(picture), "JPEG"));
  const std::string key = hx::basic_service::getMD5HashAsHex("avatar-7");
  Report report;
  s3->uploadImage("avatar-7", picture, QSize(100, 100), okOf(report), errorOf(report), progressOf(report));
  finish(report);
  ASSERT_EQ(report.ok, 1) << (report.errors.empty() ? 0 : report.errors.front());

  EXPECT_EQ(signParams(), (std::vector<std::string>{signed3("putObject", key),
                                                     signed3("putObjectAcl", key, "public-read")}));
  const json::array stored = objects();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].at("key").as_string(), key);
  EXPECT_EQ(stored[0].at("acl").as_string(), "public-read");

  // Read back without any signature from the bucket's public address.
  const std::string copy = norvale::testing::testFolder() + "/public.png";
  QProcess curl;
  curl.start("curl", {"-sf", "--socks5-hostname", QString("127.0.0.1:%1").arg(service->port("socks5")), "-o",
                      QString::fromStdString(copy),
                      QString::fromStdString(std::string("http://") + cBucket + ".s3.nsvc.test/" + key)});
  ASSERT_TRUE(curl.waitForFinished(15000));
  ASSERT_EQ(curl.exitCode(), 0);
  QImage fetched;
  ASSERT_TRUE(fetched.load(QString::fromStdString(copy), "PNG"));
  EXPECT_EQ(fetched.size(), QSize(100, 75));
  EXPECT_EQ(readFile(copy).substr(1, 3), "PNG");

  // Progress belongs to the body alone: every report counts its bytes.
  ASSERT_FALSE(report.progress.empty());
  const long long body = static_cast<long long>(fs::file_size(copy));
  for (const auto& [sent, total] : report.progress) EXPECT_EQ(total, body) << sent;
  EXPECT_EQ(report.progress.back().first, body);

  // Every request to the storage carried the program's User-Agent.
  const json::array requests = storageRequests();
  ASSERT_GE(requests.size(), 2u);
  for (const json::value& request : requests) {
    if (request.at("method").as_string() == "GET") continue;  // curl's own
    std::string agent;
    for (const json::value& header : request.at("headers").as_array())
      if (lower(std::string(header.as_array()[0].as_string())) == "user-agent")
        agent = std::string(header.as_array()[1].as_string());
    EXPECT_EQ(agent, "norvale tirem application") << json::serialize(request);
  }
}

TEST_F(S3ServiceTest, AFileIsStoredUnderItsNameAndDeletedAgain)
{
  const std::string path = norvale::testing::testFolder() + "/report.txt";
  std::ofstream(path) << "the report";
  Report upload;
  s3->uploadBinary("not used", hx::io::Path(path, true), okOf(upload), errorOf(upload), progressOf(upload));
  finish(upload);
  ASSERT_EQ(upload.ok, 1);
  json::array stored = objects();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].at("key").as_string(), "report.txt");
  EXPECT_EQ(stored[0].at("size").as_int64(), 10);

  Report removal;
  s3->removeBinary("report.txt", errorOf(removal));
  finish(removal);
  EXPECT_EQ(removal.errors, std::vector<hx::ErrorID>{hx::NoError});
  EXPECT_TRUE(objects().empty());
  EXPECT_EQ(signParams().back(), signed3("deleteObject", "report.txt"));
}

TEST_F(S3ServiceTest, AFailedStepEndsTheOperationOnce)
{
  // The upload refused: no ACL step follows.
  ASSERT_EQ(service->command(R"({"cmd":"s3.fault","kind":"denied","count":1})"), R"({"ok":true})");
  Report refused;
  s3->upload(cBucket, "first.bin", "public-read", QByteArray("bytes"), okOf(refused), errorOf(refused),
             progressOf(refused));
  finish(refused);
  EXPECT_EQ(refused.ok, 0);
  ASSERT_EQ(refused.errors.size(), 1u);
  EXPECT_NE(refused.errors.front(), hx::NoError);
  EXPECT_EQ(signParams(), std::vector<std::string>{signed3("putObject", "first.bin")});

  // The upload stored, the ACL step refused (an ACL the storage does not know).
  Report aclFailed;
  s3->upload(cBucket, "second.bin", "no-such-acl", QByteArray("bytes"), okOf(aclFailed), errorOf(aclFailed),
             progressOf(aclFailed));
  finish(aclFailed);
  EXPECT_EQ(aclFailed.ok, 0);
  ASSERT_EQ(aclFailed.errors.size(), 1u);
  EXPECT_EQ(signParams().back(), signed3("putObjectAcl", "second.bin", "no-such-acl"));

  // A file that cannot be opened and a picture that is none never reach the server.
  Report noFile;
  s3->uploadBinary("", hx::io::Path(norvale::testing::testFolder() + "/missing.txt", true), okOf(noFile),
                   errorOf(noFile), progressOf(noFile));
  finish(noFile);
  EXPECT_EQ(noFile.errors, std::vector<hx::ErrorID>{hx::hx_CouldNotOpenFile});
  const std::string garbage = norvale::testing::testFolder() + "/garbage.png";
  std::ofstream(garbage) << "no picture";
  Report noPicture;
  s3->uploadImage("a", garbage, QSize(10, 10), okOf(noPicture), errorOf(noPicture), progressOf(noPicture));
  finish(noPicture);
  EXPECT_EQ(noPicture.errors, std::vector<hx::ErrorID>{hx::hx_CouldNotReadFile});
  EXPECT_EQ(signParams().size(), 3u);
}

class S3ServiceOverHttps : public S3ServiceTest {
protected:
  std::string scheme() const override { return "https"; }
};

TEST_F(S3ServiceOverHttps, AnHttpsUrlIsRequestedOverHttps)
{
  Report report;
  s3->upload(cBucket, "secure.bin", "public-read", QByteArray("secret bytes"), okOf(report), errorOf(report),
             progressOf(report));
  finish(report);
  EXPECT_EQ(report.ok, 1) << (report.errors.empty() ? 0 : report.errors.front());
  const json::array stored = objects();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].at("acl").as_string(), "public-read");
}

// The service with a scripted link, for answers the server never gives.
class S3ServiceScripted : public ::testing::Test {
protected:
  void SetUp() override
  {
    link = new service::testing::FakeRpc;
    registry.registerType(service::RpcService::cServiceName, SmartPtr<service::Service>(link.get()));
    registry.registerType<S3Service>();
    s3 = registry.instance<S3Service>();
  }
  int argc = 1;
  char name[8] = "s3test";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  SmartPtr<service::testing::FakeRpc> link;
  service::ServiceRepository registry;
  SmartPtr<S3Service> s3;
};

TEST_F(S3ServiceScripted, ASigningResultThatIsNoTextEndsInWrongFormat)
{
  for (const std::string& result : {std::string("[42]"), std::string("{}"), std::string("[]"), std::string("x")}) {
    std::vector<hx::ErrorID> errors;
    s3->deleteObject(cBucket, "k", [&errors](hx::ErrorID error) { errors.push_back(error); });
    ASSERT_FALSE(link->calls.empty());
    link->calls.back().onResult(result);
    ASSERT_TRUE(service::testing::spinUntil([&] { return !errors.empty(); }, 5000)) << result;
    service::testing::spinFor(20);
    EXPECT_EQ(errors, std::vector<hx::ErrorID>{hx::hx_WrongFormat}) << result;
  }
}

TEST_F(S3ServiceScripted, ASignedUrlArrivingAfterShutdownIsDropped)
{
  int ends = 0;
  s3->upload(cBucket, "k", "public-read", QByteArray("x"), [&ends] { ++ends; }, [&ends](hx::ErrorID) { ++ends; }, {});
  ASSERT_EQ(link->calls.size(), 1u);
  EXPECT_EQ(link->calls[0].method, "s3::sign_request");
  registry.shutdownServices();
  // Had it gone on, it would report (this registry has no web access).
  link->calls[0].onResult("[\"http://127.0.0.1:1/bucket/k\"]");
  service::testing::spinFor(300);
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(link->calls.size(), 1u);
}

}  // namespace
