#include "network/NetworkMemoryCache.h"

#include "network/NetworkCacheItem.h"
#include "time/Clock.h"

#include <boost/make_shared.hpp>

#include <algorithm>

namespace service {
namespace {

// The first raw header named exactly "Age" (byte for byte), read as decimal
// microseconds; `fallback` without one, 0 for a value that is no number.
std::int64_t timeToLiveFrom(const QNetworkCacheMetaData& metaData, std::int64_t fallback)
{
  for (const QNetworkCacheMetaData::RawHeader& header : metaData.rawHeaders()) {
    if (header.first != QByteArrayLiteral("Age")) continue;
    bool isNumber = false;
    const qlonglong value = header.second.toLongLong(&isNumber, 10);
    return isNumber ? static_cast<std::int64_t>(value) : 0;
  }
  return fallback;
}

}  // namespace

NetworkMemoryCache::NetworkMemoryCache() : QAbstractNetworkCache(nullptr) {}

NetworkMemoryCache::~NetworkMemoryCache() = default;

bool NetworkMemoryCache::itemInCacheCanBeUsed(const ItemPtr& item)
{
  if (item->mTimeToLiveQs < 0) return true;
  const auto now = static_cast<std::int64_t>(hx::time::time_qs());
  return now < item->mCreationTimeQs + item->mTimeToLiveQs;
}

NetworkMemoryCache::ItemPtr NetworkMemoryCache::usableItem(const QUrl& url) const
{
  const auto found = mItems.find(url);
  if (found == mItems.end() || !itemInCacheCanBeUsed(found->second)) return ItemPtr();
  return found->second;
}

QNetworkCacheMetaData NetworkMemoryCache::metaData(const QUrl& url)
{
  const ItemPtr item = usableItem(url);
  return item ? item->mMetaData : QNetworkCacheMetaData();
}

void NetworkMemoryCache::updateMetaData(const QNetworkCacheMetaData& metaData)
{
  const auto found = mItems.find(metaData.url());
  if (found != mItems.end()) found->second->mMetaData = metaData;
}

QIODevice* NetworkMemoryCache::data(const QUrl& url)
{
  const ItemPtr item = usableItem(url);
  if (!item) return nullptr;
  auto* copy = new QBuffer;
  copy->setData(item->mBuffer.data());
  copy->open(QIODevice::ReadOnly);
  return copy;
}

void NetworkMemoryCache::retire(const ItemPtr& item)
{
  if (!item->mBuffer.isOpen()) return;
  item->mBuffer.close();
  item->mBuffer.setData(QByteArray());
  mRetired.push_back(item);
  if (mRetired.size() > cRetiredKept) mRetired.pop_front();
}

bool NetworkMemoryCache::remove(const QUrl& url)
{
  retireSuperseded(&url);
  const auto found = mItems.find(url);
  if (found == mItems.end()) return false;
  retire(found->second);
  mItems.erase(found);
  return true;
}

qint64 NetworkMemoryCache::cacheSize() const { return cBytesPerEntry * static_cast<qint64>(mItems.size()); }

QIODevice* NetworkMemoryCache::prepare(const QNetworkCacheMetaData& metaData)
{
  if (!metaData.isValid() || !metaData.url().isValid()) return nullptr;
  ItemPtr& slot = mItems[metaData.url()];
  if (!slot) {
    slot = boost::make_shared<NetworkCacheItem>();
    slot->mTimeToLiveQs = mDefaultTimeToLiveQs;
  } else {
    const std::int64_t timeToLiveQs = timeToLiveFrom(slot->mMetaData, slot->mTimeToLiveQs);
    if (slot->mBuffer.isOpen()) {
      // Another reply for this URL still writes its body: it keeps its
      // buffer to its end, and this one gets a buffer of its own, in an
      // entry of the same age that takes the URL's place.
      mSuperseded.push_back(slot);
      const ItemPtr fresh = boost::make_shared<NetworkCacheItem>();
      fresh->mCreationTimeQs = slot->mCreationTimeQs;
      slot = fresh;
    }
    slot->mTimeToLiveQs = timeToLiveQs;
  }
  // Held here: the manager may remove the entry while it still writes.
  const ItemPtr item = slot;
  item->mMetaData = metaData;
  item->mBuffer.close();
  item->mBuffer.setData(QByteArray());
  item->mBuffer.open(QIODevice::ReadWrite);
  return &item->mBuffer;
}

void NetworkMemoryCache::insert(QIODevice* device)
{
  if (!device) return;
  device->close();
  // A superseded reply is done: a newer answer holds its URL's entry, so its
  // body goes with it.
  mSuperseded.erase(std::remove_if(mSuperseded.begin(), mSuperseded.end(),
                                   [device](const ItemPtr& item) { return &item->mBuffer == device; }),
                    mSuperseded.end());
}

void NetworkMemoryCache::retireSuperseded(const QUrl* url)
{
  std::deque<ItemPtr> kept;
  for (const ItemPtr& item : mSuperseded) {
    if (url && item->mMetaData.url() != *url)
      kept.push_back(item);
    else
      retire(item);
  }
  mSuperseded.swap(kept);
}

void NetworkMemoryCache::clear()
{
  for (const auto& [url, item] : mItems) retire(item);
  mItems.clear();
  retireSuperseded(nullptr);
}

}  // namespace service
