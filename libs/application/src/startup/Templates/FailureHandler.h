#pragma once
// test::FailureHandler: the collector of a failed asynchronous call's
// error (see ResultHandler); onError() is its cb1 in the form the
// repositories and services take. Owning thread only.
#include "ErrorID.h"
#include "startup/Templates/ResultHandler.h"

#include <boost/function.hpp>

namespace test {

class FailureHandler : public ResultHandler<hx::ErrorID, hx::ErrorID, hx::ErrorID, hx::ErrorID> {
public:
  FailureHandler();
  ~FailureHandler() override;

  // Stores the error, as the base does.
  void handle1(const hx::ErrorID& error) override;
  // The stored error; NoError while none came.
  hx::ErrorID error() const { return first(); }
  boost::function<void(hx::ErrorID)> onError();
};

}  // namespace test
