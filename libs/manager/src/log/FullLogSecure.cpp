#include "log/FullLogSecure.h"

#include "log/LogCleaner.h"

#include <sstream>

namespace hx {

FullLogSecure::FullLogSecure(int level) : FullLog(level) {}

FullLogSecure::FullLogSecure(int level, const char* file, int line) : FullLog(level, file, line) {}

FullLogSecure::~FullLogSecure()
{
  // The line's text lives in the string buffer of its stream; replacing it
  // here makes the scrubbed text the one the base hands over.
  if (auto* buffer = dynamic_cast<std::stringbuf*>(stream().rdbuf())) buffer->str(postProcessLog(buffer->str()));
}

std::string FullLogSecure::postProcessLog(std::string text) { return LogCleaner::cleanLogLine(text); }

}  // namespace hx
