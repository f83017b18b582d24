#include "transport/Route.h"

#include "log/FullLog.h"
#include "log/LogManipulators.h"

#include <ostream>
#include <string>

namespace sl {

Route::Route() : mUrl(std::string()) { resetToDefault(); }

Route::Route(hx::ErrorID error) : Route() { mLastError = error; }

void Route::resetToDefault()
{
  mMode = UNDEFINED_MODE;
  mLastError = hx::NoError;
  mUrl = Url(std::string());
}

std::ostream& operator<<(std::ostream& os, const Route& route)
{
  os << "Route : " << '\n' << std::flush;
  os << "      URL : " << hx::tab << route.mUrl.toString() << '\n' << std::flush;
  os << "     Mode : " << hx::tab << route.mMode << '\n' << std::flush;
  os << "    Proxy : ";
  hx::FullLog::incTab(1);
  os << route.mProxy;
  hx::FullLog::incTab(-1);
  os << '\n' << std::flush;
  os << "LastError : " << hx::tab << route.mLastError;
  return os;
}

}  // namespace sl
