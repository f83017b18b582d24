#pragma once
// service::NetworkMemoryCache: the network cache of the web access service's
// network access manager. Answers are kept in memory only, one entry per
// URL, each with its own time to live on the process clock; nothing goes to
// disk and nothing outlives the process. Whether a usable entry is fresh
// enough for a request is the manager's decision, taken from the metadata
// that metaData hands it.
//
// The time to live of an entry: 300 s when it is made; at every later
// prepare for its URL, the value of the first raw header named exactly
// "Age" of the metadata the entry held until then (decimal microseconds; not
// a number: 0; negative: never expires), else unchanged. The creation time
// never moves, so an entry once expired stays expired until it is removed
// or the cache is cleared; it answers no query meanwhile but still counts.
//
// Two replies for one URL may be under way at once: each prepare while an
// earlier reply still writes its body (its buffer open) gives the new reply
// a buffer of its own, in a new entry of the same creation time that takes
// the URL's place; the earlier reply writes on into its own buffer, which
// is dropped at its insert. So every reply writes only its own bytes, and
// the entry holds the body of the reply prepared last.
//
// The manager may still hold the buffer of an entry that is removed (the
// abort of a reply, the failure of a second reply for the same URL): such
// an entry's buffer is closed and emptied but kept alive a while (the last
// cRetiredKept of them), so that a late write fails instead of touching
// freed memory. remove and clear treat the buffers of superseded replies of
// their URLs the same way.
//
// Bad input: prepare with an invalid metadata or URL returns null and
// stores nothing; queries for unknown URLs give empty answers.
// Thread rule: the manager's thread only (the Qt main thread); no lock.
#include <QtNetwork/QAbstractNetworkCache>

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>

namespace service {

class NetworkCacheItem;

class NetworkMemoryCache : public QAbstractNetworkCache {
public:
  using ItemPtr = boost::shared_ptr<NetworkCacheItem>;
  static constexpr std::int64_t cDefaultTimeToLiveQs = 300'000'000;
  // Every entry counts this much in cacheSize, whatever its body holds.
  static constexpr qint64 cBytesPerEntry = 16;
  static constexpr std::size_t cRetiredKept = 64;

  NetworkMemoryCache();
  ~NetworkMemoryCache() override;

  // A copy of the usable entry's metadata; else an empty, invalid one.
  QNetworkCacheMetaData metaData(const QUrl& url) override;
  // Replaces the metadata of an existing entry (usable or not); its times
  // stay. Without an entry nothing happens.
  void updateMetaData(const QNetworkCacheMetaData& metaData) override;
  // A new read-only buffer with a copy of the usable entry's body, owned by
  // the caller; else null.
  QIODevice* data(const QUrl& url) override;
  // Erases the entry; false when there was none.
  bool remove(const QUrl& url) override;
  qint64 cacheSize() const override;
  // The entry's body buffer, emptied and open for writing; the entry keeps
  // it. See the header comment for the time to live.
  QIODevice* prepare(const QNetworkCacheMetaData& metaData) override;
  // The body went straight into the entry's buffer, which is closed now
  // that the manager is done with it (and dropped when a newer reply has
  // taken its URL).
  void insert(QIODevice* device) override;
  void clear() override;

  static bool itemInCacheCanBeUsed(const ItemPtr& item);

private:
  // The entry of `url` when it may answer a query, else null.
  ItemPtr usableItem(const QUrl& url) const;
  // Keeps an erased entry whose buffer may still be written to.
  void retire(const ItemPtr& item);
  // Retires the superseded entries of `url`, of every URL when null.
  void retireSuperseded(const QUrl* url);

  std::map<QUrl, ItemPtr> mItems;
  // Entries whose URL a newer reply took while their own reply still
  // writes; each goes at its reply's insert.
  std::deque<ItemPtr> mSuperseded;
  std::deque<ItemPtr> mRetired;
  std::int64_t mDefaultTimeToLiveQs = cDefaultTimeToLiveQs;
};

}  // namespace service
