#include "network/NetworkCacheItem.h"

#include "time/Clock.h"

namespace service {

NetworkCacheItem::NetworkCacheItem() : mCreationTimeQs(static_cast<std::int64_t>(hx::time::time_qs())) {}

NetworkCacheItem::~NetworkCacheItem()
{
  mMetaData = QNetworkCacheMetaData();
  mBuffer.close();
  mCreationTimeQs = 0;
  mTimeToLiveQs = 0;
}

}  // namespace service
