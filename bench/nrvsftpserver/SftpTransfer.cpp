// Get and put of a 64 MiB file with Debian's sftp through the SFTP server
// helper, against Debian's sshd with the same sftp-server, both on loopback
// in the same run. Each iteration is one whole sftp run (connection, login,
// transfer); the helper logs in by password through an askpass script, sshd
// by the fixture's client key.
#include "HostKeyFile.h"
#include "SshdFixture.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kFileBytes = 64u << 20;
constexpr const char* kPassword = "bench-password";

struct Setup {
  std::string folder;
  std::string bigFile;
  pid_t helper = -1;
  int helperPort = 0;
  std::unique_ptr<norvale::testing::Sshd> sshd;
  std::string error;

  Setup()
  {
    char pattern[] = "/tmp/nrvsftp-bench-XXXXXX";
    folder = mkdtemp(pattern);
    bigFile = folder + "/big.bin";
    {
      std::string bytes(kFileBytes, '\0');
      unsigned state = 12345;
      for (char& c : bytes) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 23);
      std::ofstream(bigFile, std::ios::binary) << bytes;
    }
    std::ofstream(folder + "/askpass.sh") << "#!/bin/sh\necho " << kPassword << "\n";
    std::filesystem::permissions(folder + "/askpass.sh", std::filesystem::perms::owner_all);
    nsftp::EvpKey key(EVP_RSA_gen(2048));
    std::ofstream(folder + "/host_key", std::ios::binary) << nsftp::HostKeyFile::encode(key.get());

    helperPort = freePort();
    const std::string listen = "127.0.0.1:" + std::to_string(helperPort);
    helper = fork();
    if (helper == 0) {
      setenv("DROPBEAR_PASSWORD", kPassword, 1);
      const int log = open((folder + "/helper.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(log, STDERR_FILENO);
      execl(NRVSFTP_HELPER_PATH, "dropbear", "-r", (folder + "/host_key").c_str(), "-F", "-p", listen.c_str(), "-E",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    norvale::testing::Sshd::Options options;
    options.sftpSubsystem = true;
    sshd = std::make_unique<norvale::testing::Sshd>(folder + "/sshd", options);
    if (!sshd->start()) error = "sshd: " + sshd->error();
    for (int i = 0; i < 1000 && !accepts(helperPort); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!accepts(helperPort)) error = "the helper does not listen";
  }

  ~Setup()
  {
    if (helper > 0) {
      kill(helper, SIGTERM);
      waitpid(helper, nullptr, 0);
    }
    sshd.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  static int freePort()
  {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    close(fd);
    return ntohs(a.sin_port);
  }

  static bool accepts(int port)
  {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
  }
};

Setup& setup()
{
  static Setup s;
  return s;
}

// One sftp run of `batch`; true when it succeeded.
bool sftp(bool throughHelper, const std::string& batch)
{
  Setup& s = setup();
  const std::string batchPath = s.folder + "/batch.txt";
  std::ofstream(batchPath) << batch;
  std::vector<std::string> argv{"sftp", "-F", "/dev/null", "-o", "BatchMode=no", "-o", "StrictHostKeyChecking=no",
                                "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR", "-b", batchPath};
  if (throughHelper) {
    argv.insert(argv.end(), {"-o", "PubkeyAuthentication=no", "-P", std::to_string(s.helperPort),
                             s.sshd->user() + "@127.0.0.1"});
  } else {
    argv.insert(argv.end(), {"-o", "PasswordAuthentication=no", "-o", "IdentitiesOnly=yes", "-i",
                             s.sshd->folder() + "/client_key", "-P", std::to_string(s.sshd->port()),
                             s.sshd->user() + "@127.0.0.1"});
  }
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("SSH_ASKPASS", (s.folder + "/askpass.sh").c_str(), 1);
    setenv("SSH_ASKPASS_REQUIRE", "force", 1);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp("sftp", args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void transfer(benchmark::State& state, bool throughHelper, bool get)
{
  Setup& s = setup();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  const std::string remote = s.folder + (throughHelper ? "/remote-helper.bin" : "/remote-sshd.bin");
  const std::string local = s.folder + "/local.bin";
  if (get && !sftp(throughHelper, "put " + s.bigFile + " " + remote + "\n")) {
    state.SkipWithError("the file could not be put first");
    return;
  }
  const std::string batch = get ? "get " + remote + " " + local + "\n" : "put " + s.bigFile + " " + remote + "\n";
  for (auto _ : state) {
    if (!sftp(throughHelper, batch)) {
      state.SkipWithError("sftp failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
}

void BM_HelperGet(benchmark::State& state) { transfer(state, true, true); }
void BM_SshdGet(benchmark::State& state) { transfer(state, false, true); }
void BM_HelperPut(benchmark::State& state) { transfer(state, true, false); }
void BM_SshdPut(benchmark::State& state) { transfer(state, false, false); }

BENCHMARK(BM_HelperGet)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SshdGet)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_HelperPut)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SshdPut)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
