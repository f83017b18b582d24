#include "transport/OpenSSLLocking.h"

#include "threading/Thread.h"

#include <openssl/crypto.h>

#include <boost/thread/recursive_mutex.hpp>
#include <gtest/gtest.h>

#include <future>

namespace {

// Whether another thread could take lock n now.
bool freeForOthers(int n)
{
  return std::async(std::launch::async, [n] {
           if (!sl::m_SSLLocks[n].try_lock()) return false;
           sl::m_SSLLocks[n].unlock();
           return true;
         }).get();
}

TEST(OpenSSLLocking, ReleaseWithoutInitialisationOnlyRemovesTheCallback)
{
  sl::releaseOpenSSLMultiThreading();
  EXPECT_EQ(sl::m_SSLLocks, nullptr);
  // Without a table the callback does nothing.
  sl::lock_callback(CRYPTO_LOCK, 0, __FILE__, __LINE__);
}

TEST(OpenSSLLocking, TheCallbackLocksOrUnlocksByMode)
{
  sl::initializeOpenSSLMultiThreading();
  ASSERT_NE(sl::m_SSLLocks, nullptr);
  const int last = CRYPTO_num_locks() - 1;
  EXPECT_TRUE(freeForOthers(last));
  sl::lock_callback(CRYPTO_LOCK | CRYPTO_READ, last, __FILE__, __LINE__);
  EXPECT_FALSE(freeForOthers(last));
  // Re-entrant: the holder takes it once more and must release both.
  sl::lock_callback(CRYPTO_LOCK | CRYPTO_WRITE, last, __FILE__, __LINE__);
  sl::lock_callback(CRYPTO_UNLOCK | CRYPTO_WRITE, last, __FILE__, __LINE__);
  EXPECT_FALSE(freeForOthers(last));
  // Any mode without the lock bit unlocks.
  sl::lock_callback(CRYPTO_READ, last, __FILE__, __LINE__);
  EXPECT_TRUE(freeForOthers(last));
  // Numbers outside the table are ignored.
  sl::lock_callback(CRYPTO_LOCK, last + 1, __FILE__, __LINE__);
  sl::lock_callback(CRYPTO_LOCK, -1, __FILE__, __LINE__);

  EXPECT_EQ(sl::thread_id(), static_cast<unsigned long>(hx::threading::GetCurrentThreadId()));
  EXPECT_NE(std::async(std::launch::async, [] { return sl::thread_id(); }).get(), sl::thread_id());

  sl::releaseOpenSSLMultiThreading();
  EXPECT_EQ(sl::m_SSLLocks, nullptr);
}

}  // namespace
