#include "startup/Templates/FailureHandler.h"

namespace test {

FailureHandler::FailureHandler() = default;

FailureHandler::~FailureHandler() = default;

void FailureHandler::handle1(const hx::ErrorID& error)
{
  ResultHandler::handle1(error);
}

boost::function<void(hx::ErrorID)> FailureHandler::onError()
{
  const boost::function<void(const hx::ErrorID&)> collect = cb1();
  return [collect](hx::ErrorID error) { collect(error); };
}

}  // namespace test
