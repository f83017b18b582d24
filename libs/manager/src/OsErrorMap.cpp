#include "OsErrorMap.h"

#include "EnumNameTable.h"

#include <cerrno>

namespace hx {

const std::map<unsigned int, ErrorID> gOS2ErrorIdMap HX_NAME_TABLE_INIT = {
    {0, NoError},
    {EACCES, hx_AccessDenied},
    {ECONNREFUSED, sl_ConnectionRefused},
    {EHOSTUNREACH, sl_ConnectionRefused},
    {EHOSTDOWN, sl_ConnectionRefused},
};

ErrorID getTiremErrorId(unsigned int osError)
{
  const auto it = gOS2ErrorIdMap.find(osError);
  if (it != gOS2ErrorIdMap.end()) return it->second;
  // Numbers in this range are errors of the socket layer.
  if (osError >= 9000 && osError <= 11100) return hx_UnknownOsNetworkError;
  return hx_UnknownOsError;
}

ErrorID getLastError()
{
  return getTiremErrorId(static_cast<unsigned int>(errno));
}

ErrorID getLastError(ErrorID fallback)
{
  const ErrorID id = getLastError();
  return id == NoError ? fallback : id;
}

}  // namespace hx
