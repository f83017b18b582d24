#pragma once
// service::HandedOutEndpoints: the endpoints a client service handed out,
// watched through weak references only. Entries are appended and never
// removed; an endpoint its caller released stays as an expired entry.
//
// Thread rule: the owning service's thread; no lock.
#include "remoteAccess/IRemoteAccessEndpoint.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstddef>
#include <deque>

namespace service {

class HandedOutEndpoints {
public:
  using Entries = std::deque<boost::weak_ptr<IRemoteAccessEndpoint>>;

  // Takes `made` under a shared pointer that deletes it, keeps a weak
  // reference and returns the shared pointer.
  template <class E>
  boost::shared_ptr<E> handOut(E* made)
  {
    boost::shared_ptr<E> shared(made);
    mEntries.push_back(boost::weak_ptr<IRemoteAccessEndpoint>(shared));
    return shared;
  }

  // One error line for each endpoint still alive, oldest first; touches none.
  void reportLiving(const char* source, int line) const;

  const Entries& entries() const { return mEntries; }
  std::size_t living() const;

private:
  Entries mEntries;
};

}  // namespace service
