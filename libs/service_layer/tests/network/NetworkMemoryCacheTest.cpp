// The memory cache on a process clock the test drives: which metadata it
// keeps and for how long, what "Age" does to an entry's time to live, the
// bodies it hands out, and its size.
#include "network/NetworkMemoryCache.h"
#include "support/ClockSteps.h"

#include <QtCore/QBuffer>
#include <QtCore/QIODevice>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using service::NetworkMemoryCache;

const QUrl kUrl("http://127.0.0.1:8080/services.json");

QNetworkCacheMetaData metaFor(const QUrl& url, const QList<QNetworkCacheMetaData::RawHeader>& headers = {})
{
  QNetworkCacheMetaData meta;
  meta.setUrl(url);
  meta.setRawHeaders(headers);
  return meta;
}

QNetworkCacheMetaData withAge(const char* value) { return metaFor(kUrl, {{"Age", value}}); }

// Writes `body` through prepare, as the manager stores an answer.
void store(NetworkMemoryCache& cache, const QNetworkCacheMetaData& meta, const QByteArray& body)
{
  QIODevice* device = cache.prepare(meta);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->write(body), body.size());
  cache.insert(device);
}

std::string readAll(NetworkMemoryCache& cache, const QUrl& url)
{
  std::unique_ptr<QIODevice> device(cache.data(url));
  if (!device) return "<none>";
  return device->readAll().toStdString();
}

struct Case {
  const char* name;
  std::function<void(NetworkMemoryCache&, const std::function<void(int)>& passSeconds)> run;
};

const Case kCases[] = {
    {"an invalid metadata stores nothing",
     [](NetworkMemoryCache& cache, const auto&) {
       EXPECT_EQ(cache.prepare(QNetworkCacheMetaData()), nullptr);
       EXPECT_EQ(cache.cacheSize(), 0);
       EXPECT_FALSE(cache.metaData(QUrl()).isValid());
     }},
    {"an entry answers for 300 s of the clock, then stays but answers nothing",
     [](NetworkMemoryCache& cache, const auto& passSeconds) {
       const QNetworkCacheMetaData meta = metaFor(kUrl, {{"Content-Type", "application/json"}});
       store(cache, meta, "[1]");
       passSeconds(299);
       EXPECT_EQ(cache.metaData(kUrl), meta);
       EXPECT_EQ(readAll(cache, kUrl), "[1]");
       passSeconds(1);
       EXPECT_FALSE(cache.metaData(kUrl).isValid());
       EXPECT_EQ(readAll(cache, kUrl), "<none>");
       EXPECT_EQ(cache.cacheSize(), 16);
       EXPECT_TRUE(cache.remove(kUrl));
       EXPECT_FALSE(cache.remove(kUrl));
     }},
    {"\"Age\" of the first prepare leaves 300 s, the next prepare makes it 60 s from the first",
     [](NetworkMemoryCache& cache, const auto& passSeconds) {
       store(cache, withAge("60000000"), "");
       passSeconds(61);
       EXPECT_TRUE(cache.metaData(kUrl).isValid()) << "the first prepare keeps the default";
       store(cache, metaFor(kUrl), "answer");
       EXPECT_FALSE(cache.metaData(kUrl).isValid()) << "60 s counted from the first prepare are over";
       store(cache, metaFor(kUrl), "again");
       EXPECT_FALSE(cache.metaData(kUrl).isValid()) << "an expired entry never comes back";
     }},
    {"the second prepare within the 60 s gives an entry usable until they end",
     [](NetworkMemoryCache& cache, const auto& passSeconds) {
       store(cache, withAge("60000000"), "");
       passSeconds(30);
       store(cache, metaFor(kUrl), "answer");
       passSeconds(29);
       EXPECT_EQ(readAll(cache, kUrl), "answer");
       passSeconds(1);
       EXPECT_EQ(readAll(cache, kUrl), "<none>");
     }},
    {"\"Age\" -1 never expires, and a later prepare without \"Age\" keeps that",
     [](NetworkMemoryCache& cache, const auto& passSeconds) {
       store(cache, withAge("-1"), "");
       store(cache, metaFor(kUrl), "kept");
       store(cache, metaFor(kUrl), "kept");
       passSeconds(400);
       EXPECT_EQ(readAll(cache, kUrl), "kept");
     }},
    {"an \"Age\" that is no number gives 0, and only the exact name counts",
     [](NetworkMemoryCache& cache, const auto&) {
       const QUrl other("http://127.0.0.1:8080/other");
       store(cache, metaFor(other, {{"age", "0"}, {"Age", "-1"}}), "");
       store(cache, metaFor(other), "lower-case age is not read");
       EXPECT_EQ(readAll(cache, other), "lower-case age is not read");
       store(cache, withAge("sixty"), "");
       store(cache, metaFor(kUrl), "gone at once");
       EXPECT_EQ(readAll(cache, kUrl), "<none>");
     }},
    {"a shorter second body replaces the first entirely",
     [](NetworkMemoryCache& cache, const auto&) {
       store(cache, metaFor(kUrl), "a rather long first body");
       store(cache, metaFor(kUrl), "short");
       EXPECT_EQ(readAll(cache, kUrl), "short");
     }},
    {"data hands out independent copies",
     [](NetworkMemoryCache& cache, const auto&) {
       store(cache, metaFor(kUrl), QByteArray("a\0b\xff", 4));
       std::unique_ptr<QIODevice> first(cache.data(kUrl));
       ASSERT_TRUE(first);
       EXPECT_FALSE(first->isWritable());
       EXPECT_EQ(first->readAll(), QByteArray("a\0b\xff", 4));
       EXPECT_TRUE(first->atEnd());
       EXPECT_EQ(readAll(cache, kUrl), std::string("a\0b\xff", 4));
     }},
    {"updateMetaData replaces a known entry's metadata only",
     [](NetworkMemoryCache& cache, const auto& passSeconds) {
       store(cache, metaFor(kUrl), "body");
       const QNetworkCacheMetaData replaced = metaFor(kUrl, {{"Age", "1"}, {"ETag", "x"}});
       cache.updateMetaData(replaced);
       EXPECT_EQ(cache.metaData(kUrl), replaced);
       passSeconds(299);
       EXPECT_EQ(readAll(cache, kUrl), "body") << "the times stay, no header is read";
       cache.updateMetaData(metaFor(QUrl("http://127.0.0.1:8080/unknown")));
       EXPECT_EQ(cache.cacheSize(), 16);
     }},
    {"a buffer still held when its entry goes refuses writes instead of taking them",
     [](NetworkMemoryCache& cache, const auto&) {
       for (const bool byClear : {false, true}) {
         QIODevice* held = cache.prepare(metaFor(kUrl));
         ASSERT_NE(held, nullptr);
         ASSERT_EQ(held->write("part"), 4);
         if (byClear)
           cache.clear();
         else
           EXPECT_TRUE(cache.remove(kUrl));
         EXPECT_EQ(held->write("rest"), -1);
         EXPECT_EQ(cache.cacheSize(), 0);
         EXPECT_EQ(readAll(cache, kUrl), "<none>");
       }
     }},
    {"two replies for one URL at once each write their own bytes, and the entry keeps the later",
     [](NetworkMemoryCache& cache, const auto& passSeconds) {
       for (const bool laterEndsFirst : {false, true}) {
         cache.clear();
         const QUrl url(laterEndsFirst ? "http://a/later-ends-first" : "http://a/earlier-ends-first");
         QIODevice* first = cache.prepare(metaFor(url, {{"ETag", "1"}}));
         ASSERT_NE(first, nullptr);
         ASSERT_EQ(first->write("first "), 6);
         passSeconds(10);
         QIODevice* second = cache.prepare(metaFor(url, {{"ETag", "2"}}));
         ASSERT_NE(second, nullptr);
         ASSERT_NE(second, first) << "one buffer for both";
         EXPECT_EQ(second->write("second body"), 11);
         EXPECT_EQ(first->write("and its rest"), 12);
         EXPECT_EQ(qobject_cast<QBuffer*>(first)->data(), "first and its rest");
         EXPECT_EQ(qobject_cast<QBuffer*>(second)->data(), "second body");
         if (laterEndsFirst) cache.insert(second);
         cache.insert(first);
         if (!laterEndsFirst) cache.insert(second);
         EXPECT_EQ(readAll(cache, url), "second body");
         EXPECT_EQ(cache.metaData(url).rawHeaders(), (QList<QNetworkCacheMetaData::RawHeader>{{"ETag", "2"}}));
         EXPECT_EQ(cache.cacheSize(), 16);
         // The entry's age is the URL's: 300 s from the first prepare.
         passSeconds(289);
         EXPECT_EQ(readAll(cache, url), "second body");
         passSeconds(1);
         EXPECT_EQ(readAll(cache, url), "<none>");
       }
     }},
    {"a reply that fails while another for its URL writes leaves no buffer taking writes",
     [](NetworkMemoryCache& cache, const auto&) {
       QIODevice* first = cache.prepare(metaFor(kUrl));
       QIODevice* second = cache.prepare(metaFor(kUrl));
       ASSERT_TRUE(first && second && first != second);
       EXPECT_TRUE(cache.remove(kUrl));
       EXPECT_EQ(first->write("late"), -1);
       EXPECT_EQ(second->write("late"), -1);
       EXPECT_EQ(readAll(cache, kUrl), "<none>");
       store(cache, metaFor(kUrl), "next");
       EXPECT_EQ(readAll(cache, kUrl), "next");
     }},
    {"cacheSize counts 16 an entry, expired or not, and clear empties it",
     [](NetworkMemoryCache& cache, const auto& passSeconds) {
       store(cache, metaFor(QUrl("http://a/1")), QByteArray(1000, 'x'));
       passSeconds(300);
       store(cache, metaFor(QUrl("http://a/2")), "");
       store(cache, metaFor(QUrl("http://a/3")), "");
       store(cache, metaFor(QUrl("http://a/3")), "");
       EXPECT_FALSE(cache.remove(QUrl("http://a/4")));
       EXPECT_EQ(cache.cacheSize(), 48);
       cache.clear();
       EXPECT_EQ(cache.cacheSize(), 0);
       EXPECT_EQ(readAll(cache, QUrl("http://a/2")), "<none>");
     }},
};

TEST(NetworkMemoryCacheTest, EdgeCases)
{
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    hx::time::testing::FakeWallClock clock;
    NetworkMemoryCache cache;
    c.run(cache, [&clock](int seconds) { service::testing::passSeconds(clock, seconds); });
  }
}

}  // namespace
