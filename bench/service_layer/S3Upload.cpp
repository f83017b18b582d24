// uploadBinary of a 100 MB file through S3Service (read whole, PUT through
// the web access service and the local service's SOCKS5 front to its S3
// endpoint, then the ACL step), against curl -T of the same file to a URL
// that the local service signed the same way, through the same front, in
// the same run. The signing link answers with URLs of the service's own
// presigning (real SigV4), as "s3::sign_request" does.
#include "support/FakeNetwork.h"
#include "support/ForwardingDoubles.h"
#include "io/Path.h"
#include "network/WebAccessService.h"
#include "s3/S3Service.h"
#include "service/ServiceRepository.h"
#include "support/ServiceProcess.h"
#include "transport/Url.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <boost/json.hpp>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern char** environ;

namespace {

constexpr std::uint64_t cBodyBytes = 100ull * 1000 * 1000;
constexpr const char* cBucket = "norvale-local";

std::string scratchFolder()
{
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/s3-upload-bench-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  return folder;
}

class BucketNetwork : public service::testing::FakeNetwork {
public:
  std::string getS3BucketName() const override { return cBucket; }
};

// Answers "s3::sign_request" with the local service's presigned URL of the
// operation asked for.
class PresigningRpc : public service::testing::FakeRpc {
public:
  explicit PresigningRpc(nsvc::test::ServiceProcess& service) : mService(service) {}
  void rpc2server(const std::string&, const std::string& params, const ResultCallback& onResult,
                  const ErrorCallback& onError) override
  {
    const boost::json::array call = boost::json::parse(params).as_array();
    const std::string operation(call[0].as_string());
    boost::json::object presign{{"cmd", "s3.presign"}, {"method", operation == "deleteObject" ? "DELETE" : "PUT"}};
    for (const boost::json::value& pair : call[1].as_array()) {
      const std::string name(pair.as_array()[0].as_string());
      const std::string value(pair.as_array()[1].as_string());
      if (name == "Key") presign["key"] = value;
      if (name == "Bucket") presign["bucket"] = value;
      if (name == "ACL") presign["acl"] = value;
    }
    if (operation == "putObjectAcl") presign["aclStep"] = true;
    const std::string answer = mService.command(boost::json::serialize(presign));
    boost::system::error_code error;
    const boost::json::value parsed = boost::json::parse(answer, error);
    if (error || !parsed.is_object() || !parsed.as_object().contains("url")) {
      QTimer::singleShot(0, [onError] { onError(hx::sl_DataContentError); });
      return;
    }
    const std::string result = boost::json::serialize(boost::json::array{parsed.at("url")});
    QTimer::singleShot(0, [onResult, result] { onResult(result); });
  }

private:
  nsvc::test::ServiceProcess& mService;
};

struct Setup {
  int argc = 1;
  char name[16] = "bench";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  const std::string folder = scratchFolder();
  const std::string file = folder + "/upload.bin";
  std::unique_ptr<nsvc::test::ServiceProcess> service;
  SmartPtr<BucketNetwork> network;
  service::ServiceRepository registry;
  SmartPtr<service::S3Service> s3;
  bool ready = false;

  Setup()
  {
    std::ofstream(folder + "/secret") << "bench-secret\n";
    {
      std::ofstream out(file, std::ios::binary);
      const std::string block(1000 * 1000, 'u');
      for (std::uint64_t i = 0; i < cBodyBytes / block.size(); ++i) out << block;
    }
    service = std::make_unique<nsvc::test::ServiceProcess>(
        NORVALE_SERVICE_EXE, std::vector<std::string>{"--s3-access-key", "AKIABENCH", "--s3-secret-file",
                                                      folder + "/secret", "--s3-max-object-bytes",
                                                      std::to_string(2 * cBodyBytes)});
    if (!service->started()) return;
    network = new BucketNetwork;
    network->setSocks5(sl::Url("127.0.0.1", service->port("socks5")));
    registry.registerType(service::testing::FakeNetwork::cServiceName, SmartPtr<service::Service>(network.get()));
    registry.registerType<service::WebAccessService>();
    registry.registerType(service::RpcService::cServiceName, SmartPtr<service::Service>(new PresigningRpc(*service)));
    registry.registerType<service::S3Service>();
    s3 = registry.instance<service::S3Service>();
    ready = static_cast<bool>(s3);
  }
  ~Setup() { std::filesystem::remove_all(folder); }
};

Setup& setup()
{
  static Setup* instance = new Setup();
  return *instance;
}

void BM_S3ServiceUpload100MB(benchmark::State& state)
{
  Setup& s = setup();
  if (!s.ready) {
    state.SkipWithError("local service did not start");
    return;
  }
  for (auto _ : state) {
    QEventLoop loop;
    bool stored = false;
    s.s3->uploadBinary(
        "", hx::io::Path(s.file, true),
        [&] {
          stored = true;
          loop.quit();
        },
        [&](hx::ErrorID) { loop.quit(); }, [](long long, long long) {});
    loop.exec();
    if (!stored) state.SkipWithError("upload failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cBodyBytes));
}
BENCHMARK(BM_S3ServiceUpload100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CurlUpload100MB(benchmark::State& state)
{
  Setup& s = setup();
  if (!s.ready) {
    state.SkipWithError("local service did not start");
    return;
  }
  const std::string proxy = "127.0.0.1:" + std::to_string(s.service->port("socks5"));
  for (auto _ : state) {
    state.PauseTiming();
    const std::string answer =
        s.service->command(R"({"cmd":"s3.presign","method":"PUT","key":"upload.bin","bucket":")" +
                           std::string(cBucket) + R"("})");
    boost::system::error_code error;
    const boost::json::value parsed = boost::json::parse(answer, error);
    if (error || !parsed.is_object() || !parsed.as_object().contains("url")) {
      state.SkipWithError("no presigned URL");
      return;
    }
    std::string url(parsed.at("url").as_string());
    state.ResumeTiming();
    std::string args[] = {"curl", "-sf", "--socks5-hostname", proxy, "-T", s.file, "-o", "/dev/null", url};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(),
                    args[5].data(), args[6].data(), args[7].data(), args[8].data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv, environ) != 0 || pid <= 0) {
      state.SkipWithError("curl did not start");
      return;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cBodyBytes));
}
BENCHMARK(BM_CurlUpload100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
