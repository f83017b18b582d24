#pragma once
// Errors of finished Qt network requests as hx::ErrorID. Every error maps to
// some ErrorID and only QNetworkReply::NoError maps to NoError: an error the
// table does not list becomes hx_UnknownOsNetworkError (below 400) or
// hx_UnknownOsError (400 and above, and any negative value). The table is
// read-only after static initialisation; safe from any thread.
//
// Users of this header link Qt6::Network themselves.
#include "ErrorID.h"

#include <QtNetwork/QNetworkReply>

#include <map>

namespace service {

// Keyed by the value of QNetworkReply::NetworkError as a signed integer.
extern const std::map<int, hx::ErrorID> gQt2ErrorIdMap;

hx::ErrorID getTiremErrorId(QNetworkReply::NetworkError error);

}  // namespace service
