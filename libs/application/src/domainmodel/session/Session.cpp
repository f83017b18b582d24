#include "domainmodel/session/Session.h"

namespace application::dm {

void Session::close(const std::string&, const Result&, const Failure& onError)
{
  postFailure(onError, hx::sl_WrongState);
}

}  // namespace application::dm
