#pragma once
// Operating-system error numbers (errno) as hx::ErrorID. Every number maps to
// some ErrorID and only 0 maps to NoError: a number the table does not list
// becomes hx_UnknownOsNetworkError (9000 to 11100) or hx_UnknownOsError.
// The table is read-only after static initialisation; safe from any thread.
#include "ErrorID.h"

#include <map>

namespace hx {

// Keyed by this platform's own errno constants.
extern const std::map<unsigned int, ErrorID> gOS2ErrorIdMap;

ErrorID getTiremErrorId(unsigned int osError);

// The mapping of the calling thread's errno, read once. Call it on the thread
// whose call failed, before anything else can change errno.
ErrorID getLastError();
// As getLastError(), but `fallback` in place of NoError: a caller that saw a
// failure which left errno at 0 still gets an error.
ErrorID getLastError(ErrorID fallback);

}  // namespace hx
