#pragma once
// Runs the independent reader (read_recording.py) over a movie file and
// hands back what it found, parsed with Boost.JSON.
#include <boost/json.hpp>

#include <cstdio>
#include <string>

namespace recordingtest {

inline std::string shellQuoted(const std::string& text)
{
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What a shell command wrote to its standard output.
inline std::string runCommand(const std::string& command)
{
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// The reader's JSON answer; an object with "error" when it refused the file.
inline boost::json::object readRecording(const std::string& file, bool growing = false)
{
  const std::string out = runCommand(std::string("/usr/bin/python3 ") + NORVALE_RECORDING_READER +
                                     (growing ? " --growing " : " ") + shellQuoted(file) + " 2>&1");
  boost::json::error_code ec;
  boost::json::value value = boost::json::parse(out, ec);
  if (ec || !value.is_object()) return boost::json::object{{"error", "unreadable answer: " + out}};
  return value.as_object();
}

}  // namespace recordingtest
