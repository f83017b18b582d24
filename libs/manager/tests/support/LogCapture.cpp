#include "LogCapture.h"

#include "log/FullLog.h"

#include <mutex>

namespace norvale::testing {
namespace {
std::mutex gMutex;
std::vector<LogCapture::Line> gLines;

void collect(int level, const std::string& text)
{
  std::lock_guard<std::mutex> lock(gMutex);
  gLines.push_back({level, text});
}
}  // namespace

LogCapture::LogCapture() : previousLevel_(hx::log_detail::level())
{
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gLines.clear();
  }
  hx::log_detail::setLevel(hx::LogVerbose);
  hx::log_detail::setLineSink(&collect);
}

LogCapture::~LogCapture()
{
  hx::log_detail::setLineSink(nullptr);
  hx::log_detail::setLevel(previousLevel_);
}

std::vector<LogCapture::Line> LogCapture::lines() const
{
  std::lock_guard<std::mutex> lock(gMutex);
  return gLines;
}

std::vector<LogCapture::Line> LogCapture::take()
{
  std::lock_guard<std::mutex> lock(gMutex);
  std::vector<Line> taken;
  taken.swap(gLines);
  return taken;
}

std::vector<LogCapture::Line> LogCapture::linesWith(const std::string& part) const
{
  std::vector<Line> found;
  for (const Line& line : lines())
    if (line.text.find(part) != std::string::npos)
      found.push_back(line);
  return found;
}

}  // namespace norvale::testing
