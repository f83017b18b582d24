#pragma once
// OpenSSL's thread support, installed at the serialization library's first
// start and removed at its release: a table of re-entrant mutexes, one per
// lock number OpenSSL reports, the locking callback that takes and releases
// them and the thread-id callback. OpenSSL 3 does its own locking and no
// longer calls them; they stay our own code so that an older library gets
// what it needs.
//
// initialize and release run on the start-up thread, before any TLS use
// and after all transfers have ended; the callbacks run on any thread.
namespace boost {
class recursive_mutex;
}

namespace sl {

// The lock table; null while no callbacks are installed.
extern boost::recursive_mutex* m_SSLLocks;

// Creates the table of CRYPTO_num_locks() mutexes, then installs the
// thread-id callback and the locking callback.
void initializeOpenSSLMultiThreading();
// Removes the locking callback and frees the table, last mutex first; the
// thread-id callback stays. Without a table it only removes the callback.
void releaseOpenSSLMultiThreading();
// Locks mutex n when `mode` has CRYPTO_LOCK (1), else unlocks it; a lock
// number outside the table, or no table, is ignored.
void lock_callback(int mode, int n, const char* file, int line);
// The calling thread's id, as the log lines show it.
unsigned long thread_id();

}  // namespace sl
