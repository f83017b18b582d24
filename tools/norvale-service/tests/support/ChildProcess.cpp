#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace nsvc::test {

ChildProcess::ChildProcess(const std::vector<std::string>& words, bool quiet)
{
  int in[2];
  int out[2];
  int err[2];
  if (::pipe2(in, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    throw std::runtime_error("pipe failed");
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> copy = words;
  std::vector<char*> argv;
  for (std::string& word : copy)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    if (quiet) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDERR_FILENO);
    } else {
      ::dup2(err[1], STDERR_FILENO);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  input_ = in[1];
  streams_[Output].fd = out[0];
  streams_[Errors].fd = err[0];
  if (pid_ < 0)
    throw std::runtime_error("fork failed");
}

ChildProcess::~ChildProcess()
{
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  for (Pipe& p : streams_) {
    if (p.fd >= 0)
      ::close(p.fd);
  }
  closeInput();
}

void ChildProcess::closeInput()
{
  if (input_ >= 0)
    ::close(input_);
  input_ = -1;
}

bool ChildProcess::writeInput(const std::string& text)
{
  std::size_t done = 0;
  while (input_ >= 0 && done < text.size()) {
    const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
    if (n <= 0)
      return false;
    done += static_cast<std::size_t>(n);
  }
  return input_ >= 0;
}

void ChildProcess::signal(int number) const
{
  if (pid_ > 0 && !reaped_)
    ::kill(pid_, number);
}

bool ChildProcess::readSome(std::chrono::milliseconds slice)
{
  pollfd waiting[2];
  int count = 0;
  Pipe* owners[2];
  for (Pipe& p : streams_) {
    if (p.fd < 0)
      continue;
    waiting[count] = pollfd{p.fd, POLLIN, 0};
    owners[count++] = &p;
  }
  if (count == 0)
    return false;
  if (::poll(waiting, static_cast<nfds_t>(count), static_cast<int>(slice.count())) <= 0)
    return true;
  for (int i = 0; i < count; ++i) {
    if (!(waiting[i].revents & (POLLIN | POLLHUP | POLLERR)))
      continue;
    char buffer[4096];
    const ssize_t got = ::read(owners[i]->fd, buffer, sizeof buffer);
    if (got <= 0) {
      ::close(owners[i]->fd);
      owners[i]->fd = -1;
    } else {
      owners[i]->text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  return true;
}

std::vector<std::string> ChildProcess::lines(Stream stream, std::size_t count, std::chrono::milliseconds timeout)
{
  std::vector<std::string> result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Pipe& p = streams_[stream];
  for (;;) {
    for (auto end = p.text.find('\n', p.linesTaken); end != std::string::npos && result.size() < count;
         end = p.text.find('\n', p.linesTaken)) {
      result.push_back(p.text.substr(p.linesTaken, end - p.linesTaken));
      p.linesTaken = end + 1;
    }
    if (result.size() >= count || std::chrono::steady_clock::now() >= deadline ||
        !readSome(std::chrono::milliseconds(50)) || (p.fd < 0 && p.text.find('\n', p.linesTaken) == std::string::npos))
      return result;
  }
}

bool ChildProcess::waitForLine(Stream stream, const std::regex& pattern, std::vector<std::string>* groups,
                               std::chrono::milliseconds timeout)
{
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return false;
    const std::vector<std::string> got = lines(stream, 1, left);
    if (got.empty())
      return false;
    std::smatch found;
    if (std::regex_search(got[0], found, pattern)) {
      if (groups)
        groups->assign(found.begin(), found.end());
      return true;
    }
  }
}

int ChildProcess::wait(std::chrono::milliseconds timeout)
{
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!reaped_) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      reaped_ = true;
      ADD_FAILURE() << "child " << pid_ << " did not end by itself";
      break;
    }
    // Keep the pipes drained, so that a talkative child cannot block.
    readSome(std::chrono::milliseconds(20));
  }
  const auto drainEnd = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < drainEnd && readSome(std::chrono::milliseconds(20))) {
  }
  return status;
}

int ChildProcess::exitCode(int status)
{
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace nsvc::test
