#include "transport/ProxyAddress.h"

namespace sl {

std::string ProxyAddress::asString() const { return mProxyAddress + ":" + mProxyPort; }

}  // namespace sl
