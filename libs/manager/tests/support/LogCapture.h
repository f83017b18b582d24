#pragma once
// Collects the log lines written while it lives (all levels), for tests that
// check what was logged. One at a time; restores the previous level at the end.
#include <string>
#include <vector>

namespace norvale::testing {

class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  struct Line {
    int level;
    std::string text;
  };
  std::vector<Line> lines() const;
  // The lines collected so far, which are then forgotten: the next call
  // returns only what was written after this one.
  std::vector<Line> take();
  // The lines whose text contains `part`.
  std::vector<Line> linesWith(const std::string& part) const;

private:
  int previousLevel_;
};

}  // namespace norvale::testing
