#pragma once
// nvnc::CommandReader: the commands on the helper's standard input after the
// password line: "clip:WxH+X+Y" (width and height unsigned, left and top
// signed, so "clip:1280x1024+-1280+0" is a clip left of the origin) and
// "stop", each ended by a line feed (a carriage return before it is
// dropped). Bytes arrive in any pieces; a line longer than kMaxLineLength is
// dropped whole and reported as bad.
//
// Thread rule: one thread feeds a reader.
#include "control/Geometry.h"

#include <cstddef>
#include <string>
#include <vector>

namespace nvnc {

struct Command {
  enum class Kind { Clip, Stop, Bad };
  Kind kind = Kind::Bad;
  // For Clip: the requested area (empty means the whole screen).
  Rect clip;
  // For Bad: the line as read (cut to kMaxLineLength), for the message.
  std::string line;
};

class CommandReader {
public:
  static constexpr std::size_t kMaxLineLength = 256;

  // Takes `size` bytes and returns the commands of the lines they complete.
  std::vector<Command> feed(const char* data, std::size_t size);

  // Parses one line without its line feed.
  static Command parseLine(const std::string& line);

private:
  std::string mLine;
  bool mOverlong = false;
};

}  // namespace nvnc
