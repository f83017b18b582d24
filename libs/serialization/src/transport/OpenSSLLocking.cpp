#include "transport/OpenSSLLocking.h"

#include "threading/Thread.h"

#include <openssl/crypto.h>

#include <boost/thread/recursive_mutex.hpp>

namespace sl {

boost::recursive_mutex* m_SSLLocks = nullptr;

namespace {

int gLockCount = 0;

}  // namespace

void initializeOpenSSLMultiThreading()
{
  const int count = CRYPTO_num_locks();
  m_SSLLocks = new boost::recursive_mutex[count];
  gLockCount = count;
  // No-ops from OpenSSL 1.1 on; kept in this order for the libraries that
  // still call them.
  CRYPTO_set_id_callback(thread_id);
  CRYPTO_set_locking_callback(lock_callback);
}

void releaseOpenSSLMultiThreading()
{
  CRYPTO_set_locking_callback(nullptr);
  if (m_SSLLocks == nullptr) return;
  // delete[] destroys the mutexes from the last to the first.
  delete[] m_SSLLocks;
  m_SSLLocks = nullptr;
  gLockCount = 0;
}

void lock_callback(int mode, int n, const char*, int)
{
  if (m_SSLLocks == nullptr || n < 0 || n >= gLockCount) return;
  if ((mode & CRYPTO_LOCK) != 0)
    m_SSLLocks[n].lock();
  else
    m_SSLLocks[n].unlock();
}

unsigned long thread_id() { return static_cast<unsigned long>(hx::threading::GetCurrentThreadId()); }

}  // namespace sl
