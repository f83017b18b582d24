#pragma once
// service::NetworkCacheItem: one answer held by the network memory cache,
// its metadata, its body and how long it may be used. The cache decides
// about usability (NetworkMemoryCache::itemInCacheCanBeUsed); the item only
// carries the values.
//
// Thread rule: that of the cache (the network access manager's thread).
#include <QtCore/QBuffer>
#include <QtNetwork/QNetworkCacheMetaData>

#include <cstdint>

namespace service {

class NetworkCacheItem {
public:
  // Made now on the process clock, with a time to live of 0 (the cache
  // gives it its own right after).
  NetworkCacheItem();
  // Leaves nothing behind: empty metadata, the body closed, both times 0.
  ~NetworkCacheItem();
  NetworkCacheItem(const NetworkCacheItem&) = delete;
  NetworkCacheItem& operator=(const NetworkCacheItem&) = delete;

  QNetworkCacheMetaData mMetaData;
  // Owns its bytes; the manager writes a new body into it after prepare.
  QBuffer mBuffer;
  // Microseconds of hx::time::time_qs when the item was made; never moved.
  std::int64_t mCreationTimeQs = 0;
  // Microseconds from the creation on; negative: never expires.
  std::int64_t mTimeToLiveQs = 0;
};

}  // namespace service
