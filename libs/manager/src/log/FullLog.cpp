#include "log/FullLog.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <pthread.h>
#include <unistd.h>
#include <vector>

namespace hx {
namespace {
std::atomic<log_detail::LineSink> gSink{nullptr};
std::atomic<int> gLevel{LogError};
}  // namespace

namespace log_detail {
void setLineSink(LineSink sink) { gSink.store(sink); }
void setLevel(int level) { gLevel.store(level); }
int level() { return gLevel.load(); }
}  // namespace log_detail

bool FullLog::isLevelEnabled(int level)
{
  return gSink.load(std::memory_order_relaxed) != nullptr && level <= gLevel.load(std::memory_order_relaxed);
}

FullLog::FullLog(int level) : level_(level), savedErrno_(errno) {}

FullLog::~FullLog()
{
  flush();
  errno = savedErrno_;
}

std::ostream& FullLog::head(const char* file, int line)
{
  text_ << file << "(" << line << "): P-T: $" << std::hex << static_cast<long>(getpid()) << "-$"
        << reinterpret_cast<const void*>(pthread_self()) << std::dec << " : ";
  return text_;
}

FullLog& FullLog::operator()(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n > 0) {
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, args);
    text_.write(buf.data(), n);
  }
  va_end(args);
  return *this;
}

void FullLog::flush()
{
  std::string text = text_.str();
  if (text.empty()) return;
  if (text.back() != '\n') text.push_back('\n');
  text_.str(std::string());
  text_.clear();
  if (auto sink = gSink.load()) sink(level_, text);
}

}  // namespace hx
