#include "control/CommandReader.h"

#include "control/CommandLine.h"

#include <climits>

namespace nvnc {

std::vector<Command> CommandReader::feed(const char* data, std::size_t size)
{
  std::vector<Command> out;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = data[i];
    if (c != '\n') {
      if (mLine.size() < kMaxLineLength) {
        mLine.push_back(c);
      } else {
        mOverlong = true;
      }
      continue;
    }
    if (mOverlong) {
      Command bad;
      bad.line = mLine;
      out.push_back(bad);
    } else {
      out.push_back(parseLine(mLine));
    }
    mLine.clear();
    mOverlong = false;
  }
  return out;
}

Command CommandReader::parseLine(const std::string& raw)
{
  std::string line = raw;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  Command command;
  command.line = line;
  if (line == "stop") {
    command.kind = Command::Kind::Stop;
    return command;
  }
  static const std::string prefix = "clip:";
  if (line.compare(0, prefix.size(), prefix) != 0) return command;
  const std::size_t x = line.find('x', prefix.size());
  const std::size_t plus1 = x == std::string::npos ? x : line.find('+', x + 1);
  const std::size_t plus2 = plus1 == std::string::npos ? plus1 : line.find('+', plus1 + 1);
  if (plus2 == std::string::npos) return command;
  long long w = 0, h = 0, left = 0, top = 0;
  auto digitsOnly = [](const std::string& s) { return !s.empty() && s[0] != '-' && s[0] != '+'; };
  const std::string ws = line.substr(prefix.size(), x - prefix.size());
  const std::string hs = line.substr(x + 1, plus1 - x - 1);
  const std::string ls = line.substr(plus1 + 1, plus2 - plus1 - 1);
  const std::string ts = line.substr(plus2 + 1);
  if (!digitsOnly(ws) || !digitsOnly(hs) || !parseInteger(ws, 0, INT_MAX, w) || !parseInteger(hs, 0, INT_MAX, h) ||
      !parseInteger(ls, INT_MIN, INT_MAX, left) || !parseInteger(ts, INT_MIN, INT_MAX, top)) {
    return command;
  }
  command.kind = Command::Kind::Clip;
  command.clip = {static_cast<int>(left), static_cast<int>(top), static_cast<int>(w), static_cast<int>(h)};
  return command;
}

}  // namespace nvnc
