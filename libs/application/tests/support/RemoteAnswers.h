#pragma once
// What the two callbacks of one remote function heard, in order: "result
// <text>" for a success, the error's number for a failure. Test thread
// only.
#include "ErrorID.h"

#include <boost/function.hpp>

#include <string>
#include <vector>

namespace application::testing {

inline std::string code(hx::ErrorID error) { return std::to_string(static_cast<int>(error)); }

// The answer of a function called in a state that does not allow it.
inline const std::string cWrongState = code(hx::sl_WrongState);

struct Answers {
  std::vector<std::string> got;
  boost::function<void(const std::string&)> onResult()
  {
    return [this](const std::string& text) { got.push_back("result " + text); };
  }
  boost::function<void(hx::ErrorID)> onError()
  {
    return [this](hx::ErrorID error) { got.push_back(code(error)); };
  }
};

}  // namespace application::testing
