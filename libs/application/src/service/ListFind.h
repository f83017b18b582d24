#pragma once
// application::service::findEachOnce: the list form of a repository's find.
// Every distinct identity of the list is found once, by the repository's
// own find of one object; the caller hears once, after the last of them
// answered, with the objects found in the order their answers came. Those
// not found are left out and their errors dropped. An empty list is
// answered with an empty list, posted to `thread`; otherwise the answer
// runs where the last find answered.
//
// The repositories' thread only; the strand set has a lock of its own.
#include "delegate/CreatePtrType.h"
#include "delegate/SmartPtr.h"
#include "delegate/SyncStrands.h"
#include "delegate/bind_w_args.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/Identity.h"
#include "threading/Post.h"

#include <boost/function.hpp>

#include <deque>
#include <memory>
#include <set>
#include <string>

namespace application::service {

using FoundObjects = hx::smart_ptr::CreatePtrType<std::deque<SmartPtr<dm::DomainObject>>>;
using FoundList = boost::function<void(const SmartPtr<FoundObjects>&)>;

namespace detail {

// One list find: the identities still to answer and the objects found.
struct ListFind {
  hx::delegate::SyncStrands strands;
  SmartPtr<FoundObjects> found{new FoundObjects()};
  FoundList result;
  bool answered = false;

  void processStrand(const std::string& identity)
  {
    strands.removeStrand(identity);
    if (answered || strands.hasActiveStrands()) return;
    answered = true;
    if (result) result(found);
  }
};

}  // namespace detail

// findOne(identity text, success, failure) is the repository's find.
template <class FindOne>
void findEachOnce(const std::deque<dm::Identity>& identities, const FoundList& result,
                  const SmartPtr<hx::threading::ThreadInfo>& thread, FindOne findOne)
{
  const auto pending = std::make_shared<detail::ListFind>();
  pending->result = result;
  for (const dm::Identity& identity : identities) pending->strands.addStrand(identity);
  const std::set<dm::Identity> distinct(identities.begin(), identities.end());
  if (distinct.empty()) {
    const SmartPtr<FoundObjects> none = pending->found;
    hx::threading::post2thread(thread, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                           boost::function<void()>([result, none] {
                                             if (result) result(none);
                                           }))));
    return;
  }
  for (const dm::Identity& identity : distinct) {
    const std::string text = identity;
    findOne(
        text,
        [pending, text](const SmartPtr<dm::DomainObject>& object) {
          pending->found->push_back(object);
          pending->processStrand(text);
        },
        [pending, text](hx::ErrorID) { pending->processStrand(text); });
  }
}

}  // namespace application::service
