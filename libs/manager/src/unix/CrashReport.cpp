// The crash report: what a program that registers ::signal_handler_callback
// leaves behind when it dies of SIGSEGV or SIGBUS. It holds the process id,
// the signal, the stack's symbol lines and the calling thread only; nothing
// from the program's memory, arguments or environment goes into it, so no
// password can end up there.
#include "unix/BasicService.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::basic_service {
namespace {

constexpr int kMaxFrames = 1024;
constexpr const char* kReportName = "nrv_crash_info.txt";

// The calling thread as the thread registry prints a thread it did not
// start: its native id, the number -1 and no thread object. Written here
// rather than through ThreadInfo: its constructor takes the registry lock and
// its operator<< needs a stream (the locale lock, allocation), and the
// crashing thread may hold either lock already.
void describeCurrentThread(char* text, std::size_t size)
{
  std::snprintf(text, size, "ThreadInfo { sysid:%p id=%d instance=0x%x}",
                reinterpret_cast<void*>(pthread_self()), -1, 0u);
}

// The report file "$HOME/nrv_crash_info.txt", created anew for the owner
// only and never through a symbolic link; null when it cannot be made.
FILE* createReportFile(const char* home)
{
  char path[512];
  const int length = std::snprintf(path, sizeof path, "%s/%s", home, kReportName);
  // A name cut short would name some other file.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path)
    return nullptr;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return nullptr;
  // An older report may have had other permissions.
  ::fchmod(fd, 0600);
  FILE* file = ::fdopen(fd, "w");
  if (!file)
    ::close(fd);
  return file;
}

}  // namespace

void PrintBackTrace(FILE* out)
{
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  std::fprintf(out, "Readable stack size: %d (max=%d)\n", count, kMaxFrames);
  if (char** symbols = ::backtrace_symbols(frames, count)) {
    std::fputs("Backtrace:\n", out);
    for (int i = 0; i < count; ++i)
      std::fprintf(out, "  %s @0x%p\n", symbols[i], frames[i]);
    std::free(symbols);
  } else {
    std::fputs("Backtrace could not be restored\n", out);
  }
  char thread[128];
  describeCurrentThread(thread, sizeof thread);
  std::fprintf(out, "Current thread: %s\n", thread);
  std::fflush(out);
}

void SignalHandler(const char* signalName)
{
  std::fprintf(stderr, "Killed by signal %s\n", signalName);
  // An empty HOME would put the report into the file-system root.
  const char* home = std::getenv("HOME");
  if (home && *home) {
    // Without the file the report still reaches standard error.
    FILE* report = createReportFile(home);
    FILE* out = report ? report : stderr;
    std::fprintf(out, "Crash log, PID: %d, CAUSE: %s\n", static_cast<int>(::getpid()), signalName);
    PrintBackTrace(out);
    if (report)
      std::fclose(report);
  } else {
    std::puts("Could not find home directory");
    std::fflush(stdout);
    PrintBackTrace(stderr);
  }
  std::abort();
}

}  // namespace hx::basic_service

void signal_handler_callback(int signalNumber)
{
  if (signalNumber == SIGBUS)
    hx::basic_service::SignalHandler("SIGBUS");
  else if (signalNumber == SIGSEGV)
    hx::basic_service::SignalHandler("SIGSEGV");
}
