#pragma once
// A German LC_NUMERIC ("0,5") for tests of texts that must not follow the
// locale. The locale comes from the system when it has de_DE.UTF-8, else it
// is made with localedef into the running test's own folder (LOCPATH).
// While the object lives LC_NUMERIC is German; "C" comes back afterwards.
// active() is false when no German locale could be set: tests then fail
// rather than skip.
#include <string>

namespace norvale::testing {

class GermanNumericLocale {
public:
  GermanNumericLocale();
  ~GermanNumericLocale();
  GermanNumericLocale(const GermanNumericLocale&) = delete;
  GermanNumericLocale& operator=(const GermanNumericLocale&) = delete;

  // True when printf now writes 0.5 as "0,5".
  bool active() const { return mActive; }
  // Why it is not active.
  const std::string& problem() const { return mProblem; }

private:
  bool mActive = false;
  std::string mProblem;
};

}  // namespace norvale::testing
