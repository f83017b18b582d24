#pragma once
// What the benchmarks against the local service share: the service program
// for the whole run (its rpc and SOCKS5 ports), a call run on the clients'
// thread and waited for, and the reference they measure against, a raw TCP
// line server on loopback with its blocking client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "delegate/FunctorBox.h"
#include "threading/ThreadObj.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <regex>
#include <string>
#include <thread>

extern char** environ;

namespace bench_support {

// The service program with its ports, started once for the whole run.
class ServiceRun {
public:
  ServiceRun()
  {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char exe[] = NORVALE_SERVICE_EXE;
    char* argv[] = {exe, nullptr};
    if (posix_spawn(&mPid, exe, &actions, nullptr, argv, environ) != 0) mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    char line[256];
    const std::regex listener("^([a-z0-9]+) 127\\.0\\.0\\.1:([0-9]+)\\s*$");
    std::cmatch match;
    while (lines && std::fgets(line, sizeof line, lines)) {
      if (!std::regex_match(line, match, listener)) continue;
      if (match[1] == "rpc") mRpcPort = static_cast<unsigned short>(std::stoi(match[2]));
      if (match[1] == "socks5") mSocks5Port = static_cast<unsigned short>(std::stoi(match[2]));
      if (match[1] == "control") {
        mControlPort = static_cast<unsigned short>(std::stoi(match[2]));
        break;
      }
    }
    mOutput = lines;
  }
  ~ServiceRun()
  {
    if (mPid > 0) {
      ::kill(mPid, SIGTERM);
      int status = 0;
      ::waitpid(mPid, &status, 0);
    }
    if (mOutput) std::fclose(mOutput);
  }
  unsigned short rpcPort() const { return mRpcPort; }
  unsigned short socks5Port() const { return mSocks5Port; }
  // Where the service takes its control commands, one JSON line each.
  unsigned short controlPort() const { return mControlPort; }

private:
  pid_t mPid = -1;
  unsigned short mRpcPort = 0;
  unsigned short mSocks5Port = 0;
  unsigned short mControlPort = 0;
  FILE* mOutput = nullptr;
};

inline ServiceRun& service()
{
  static ServiceRun run;
  return run;
}

// Runs fn on the thread (which has a queue) and waits until it ran.
inline void runOn(hx::threading::ThreadObj& thread, const std::function<void()>& fn)
{
  std::promise<void> done;
  SmartPtr<hx::delegate::Foo_w_ArgsBase> call(hx::delegate::wrap([&] {
    fn();
    done.set_value();
  }));
  thread.post(call);
  done.get_future().wait();
}

// A raw TCP line server on loopback: every line read is answered with
// `copies` copies of it (and, for more than one, an end line).
class RawLineServer {
public:
  explicit RawLineServer(int copies) : mCopies(copies)
  {
    mListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &length);
    mPort = ntohs(address.sin_port);
    ::listen(mListen, 1);
    mThread = std::thread([this] { serve(); });
  }
  ~RawLineServer()
  {
    ::shutdown(mListen, SHUT_RDWR);
    ::close(mListen);
    mThread.join();
  }
  unsigned short port() const { return mPort; }

private:
  void serve()
  {
    const int peer = ::accept(mListen, nullptr, nullptr);
    if (peer < 0) return;
    std::string buffer;
    char chunk[65536];
    for (;;) {
      const ssize_t got = ::read(peer, chunk, sizeof chunk);
      if (got <= 0) break;
      buffer.append(chunk, static_cast<std::size_t>(got));
      std::size_t end;
      while ((end = buffer.find('\n')) != std::string::npos) {
        const std::string line = buffer.substr(0, end + 1);
        buffer.erase(0, end + 1);
        std::string answer;
        for (int i = 0; i < mCopies; ++i) answer += line;
        if (mCopies > 1) answer += "end\n";
        for (std::size_t sent = 0; sent < answer.size();) {
          const ssize_t put = ::write(peer, answer.data() + sent, answer.size() - sent);
          if (put <= 0) break;
          sent += static_cast<std::size_t>(put);
        }
      }
    }
    ::close(peer);
  }

  int mCopies;
  int mListen = -1;
  unsigned short mPort = 0;
  std::thread mThread;
};

// A blocking client of the raw server.
class RawClient {
public:
  explicit RawClient(unsigned short port)
  {
    mFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  ~RawClient() { ::close(mFd); }
  void send(const std::string& text) { (void)!::write(mFd, text.data(), text.size()); }
  // Reads until `lines` line ends have come.
  void readLines(std::uint64_t lines)
  {
    char chunk[65536];
    while (lines > 0) {
      const ssize_t got = ::read(mFd, chunk, sizeof chunk);
      if (got <= 0) return;
      for (ssize_t i = 0; i < got; ++i)
        if (chunk[i] == '\n') --lines;
    }
  }

private:
  int mFd = -1;
};

// The reference: `request` sent to a raw line server that answers each
// line with `copies` copies (and an end line for more than one), waiting
// for all of them; items are the copies.
inline void rawLineEcho(benchmark::State& state, const std::string& request, int copies)
{
  RawLineServer server(copies);
  RawClient client(server.port());
  const std::uint64_t lines = copies > 1 ? static_cast<std::uint64_t>(copies) + 1 : 1;
  for (auto _ : state) {
    client.send(request);
    client.readLines(lines);
  }
  state.SetItemsProcessed(state.iterations() * copies);
}

}  // namespace bench_support
