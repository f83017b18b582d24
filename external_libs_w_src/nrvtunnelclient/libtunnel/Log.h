#pragma once
// The tunnel client's own line logger, apart from the rest of the client.
//
// A line reads "[<label>][<source base name>:<line>] <text> <text>..." and
// goes to standard error, or to the one log file chosen with setLogfile.
// Lines below the process-wide minimum level are dropped. Level, target and
// every written line are guarded by one mutex, so the functions may be called
// from any thread and lines never interleave.
//
// Write lines with TX_LOG(level, a1, ...a5): each argument becomes text
// (strings as they are, everything else through its stream operator in the
// classic locale); empty texts after the first add neither text nor space.
#include <cstddef>
#include <locale>
#include <sstream>
#include <string>
#include <type_traits>

namespace tx {

enum LogLevel : int {
  Debug = 0,
  Info = 1,
  Notice = 2,
  Warn = 3,
  Error = 4,
};

// Lines of a level below `level` are dropped from now on; any int is accepted.
void setMinLogLevel(int level);

// Switches the log target. A name equal to the current one changes nothing
// and returns true. Otherwise the open file is closed, and a non-empty name
// is opened for writing and truncated, but only when it is (or becomes) a
// regular file owned by the running user: a symbolic link, a FIFO or another
// user's file at that name is left alone. Returns whether a log file is open
// afterwards: an empty name or a file that cannot be opened or is refused
// returns false, and lines then go to standard error.
bool setLogfile(const std::string& name);

// Writes one line if `level` is not below the minimum.
void logexec(const char* file, int line, LogLevel level, const std::string& a1,
             const std::string& a2, const std::string& a3, const std::string& a4,
             const std::string& a5);

namespace log_detail {

inline const std::string& text(const std::string& s) { return s; }
inline std::string text(const char* s) { return s ? std::string(s) : std::string(); }
inline std::string text(char* s) { return text(static_cast<const char*>(s)); }
template <std::size_t N>
std::string text(const char (&s)[N])
{
  return std::string(s);
}
template <class T>
std::string text(const T& value)
{
  // Integers are written in decimal, the same as the stream would, without a
  // stream per argument; characters stay characters.
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, signed char> &&
                !std::is_same_v<T, unsigned char> && !std::is_same_v<T, bool>)
    return std::to_string(value);
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << value;
  return os.str();
}

}  // namespace log_detail

// Turns one to five arguments into text and writes them as one line.
template <class... Args>
void log(const char* file, int line, LogLevel level, const Args&... args)
{
  static_assert(sizeof...(Args) >= 1 && sizeof...(Args) <= 5, "tx::log takes one to five arguments");
  std::string texts[5] = {log_detail::text(args)...};
  logexec(file, line, level, texts[0], texts[1], texts[2], texts[3], texts[4]);
}

}  // namespace tx

#define TX_LOG(level, ...) ::tx::log(__FILE__, __LINE__, (level), __VA_ARGS__)
