#pragma once
// service::block_device::BasicActionTracker: the transactions a master sent
// and waits for, by transaction id and by operation code, each with the
// records of the proxies that wait for it in the order they joined.
//
// Thread rule: every operation takes the tracker's own re-entrant mutex and
// holds it only for its own duration; callers never run event handlers
// while it is held. Unknown transaction ids are answered false or ignored.
#include "threading/Lockable.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace service::block_device {

template <class Record, class Code>
class BasicActionTracker : public hx::threading::Lockable {
public:
  using Transaction = std::pair<Code, std::vector<Record>>;

  // Appends the record, creating the transaction under `code` when it is new.
  void insert(Code code, std::int32_t transactionId, const Record& record)
  {
    std::lock_guard<const hx::threading::Lockable> hold(*this);
    const auto id = static_cast<std::uint32_t>(transactionId);
    auto found = mTransactions.find(id);
    if (found == mTransactions.end()) {
      found = mTransactions.emplace(id, Transaction(code, {})).first;
      mByCode.emplace(code, id);
    }
    found->second.second.push_back(record);
  }

  // Whether a transaction under the code is pending; `highest` then holds
  // the highest transaction id among them.
  bool has(std::uint32_t& highest, Code code) const
  {
    std::lock_guard<const hx::threading::Lockable> hold(*this);
    const auto range = mByCode.equal_range(code);
    if (range.first == range.second) return false;
    highest = 0;
    for (auto it = range.first; it != range.second; ++it)
      if (it->second >= highest) highest = it->second;
    return true;
  }

  bool getActions(Transaction& out, std::uint32_t transactionId) const
  {
    std::lock_guard<const hx::threading::Lockable> hold(*this);
    const auto found = mTransactions.find(transactionId);
    if (found == mTransactions.end()) return false;
    out = found->second;
    return true;
  }

  // Moves the records out and forgets the transaction.
  bool swapActions(Transaction& out, std::uint32_t transactionId)
  {
    std::lock_guard<const hx::threading::Lockable> hold(*this);
    const auto found = mTransactions.find(transactionId);
    if (found == mTransactions.end()) return false;
    out = std::move(found->second);
    eraseEntry(found);
    return true;
  }

  bool eraseAction(std::uint32_t transactionId)
  {
    std::lock_guard<const hx::threading::Lockable> hold(*this);
    const auto found = mTransactions.find(transactionId);
    if (found == mTransactions.end()) return false;
    eraseEntry(found);
    return true;
  }

  // Clears the requester of the requester's records (only those whose
  // request id is in `ids` when given); every transaction then left without
  // any requester is erased and its id added to `out` when given. Returns
  // the number of records cleared.
  std::size_t eraseActions(const void* requester, const std::set<int>* ids, std::set<std::uint32_t>* out)
  {
    std::lock_guard<const hx::threading::Lockable> hold(*this);
    std::size_t cleared = 0;
    std::vector<std::uint32_t> spent;
    for (const auto& [code, id] : mByCode) {
      (void)code;
      bool anyLeft = false;
      for (Record& record : mTransactions.at(id).second) {
        if (record.mRequester != nullptr && record.mRequester == requester &&
            (ids == nullptr || ids->count(record.mRequestId) != 0)) {
          record.mRequester = nullptr;
          ++cleared;
        }
        if (record.mRequester != nullptr) anyLeft = true;
      }
      if (!anyLeft) spent.push_back(id);
    }
    for (std::uint32_t id : spent) {
      if (out != nullptr) out->insert(id);
      eraseEntry(mTransactions.find(id));
    }
    return cleared;
  }

  void clear()
  {
    std::lock_guard<const hx::threading::Lockable> hold(*this);
    mTransactions.clear();
    mByCode.clear();
  }

  std::size_t size() const
  {
    std::lock_guard<const hx::threading::Lockable> hold(*this);
    return mTransactions.size();
  }

private:
  using Map = std::map<std::uint32_t, Transaction>;
  void eraseEntry(typename Map::iterator at)
  {
    const auto range = mByCode.equal_range(at->second.first);
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second == at->first) {
        mByCode.erase(it);
        break;
      }
    }
    mTransactions.erase(at);
  }

  Map mTransactions;
  std::multimap<Code, std::uint32_t> mByCode;
};

}  // namespace service::block_device
