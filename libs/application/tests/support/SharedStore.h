#pragma once
// One key/value store shared by several stand-in store clients
// (FakeKeyValueService), as the server's store is shared by the clients
// of the service: the local service's own store class behind them, one
// call log of every call that reached it, and the delivery of each
// change to the clients subscribed to it. Test thread only.
#include "kvs/KeyValueStore.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace application::testing {

class FakeKeyValueService;

// One call as it reached the store.
struct StoreCall {
  std::string method;  // "kvs::combine", ...
  std::string key;
  std::string lockCode;
  std::map<std::string, std::string> fields;
  std::deque<std::string> names;  // fields to remove, or keys
  std::string client;             // the caller's home name
  unsigned seconds = 0;           // the expiry of the expiring calls
};

class SharedStore {
public:
  SharedStore() : mStore([] { return std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 50)); }) {}

  nsvc::KeyValueStore& store() { return mStore; }
  std::vector<StoreCall>& calls() { return mCalls; }
  const std::vector<StoreCall>& calls() const { return mCalls; }
  // The calls of one client, or of all with an empty name.
  std::vector<StoreCall> callsOf(const std::string& client) const
  {
    std::vector<StoreCall> of;
    for (const StoreCall& call : mCalls)
      if (client.empty() || call.client == client) of.push_back(call);
    return of;
  }
  std::vector<std::string> methodsOf(const std::string& client) const
  {
    std::vector<std::string> methods;
    for (const StoreCall& call : callsOf(client)) methods.push_back(call.method);
    return methods;
  }

  nsvc::KeyValueStore::Connection attach(FakeKeyValueService* client)
  {
    const nsvc::KeyValueStore::Connection connection = ++mLastConnection;
    mClients[connection] = client;
    return connection;
  }
  void detach(nsvc::KeyValueStore::Connection connection) { mClients.erase(connection); }
  // Hands each push to the client of its connection.
  void deliver(const std::vector<nsvc::KeyValueStore::Push>& pushes);

private:
  nsvc::KeyValueStore mStore;
  std::vector<StoreCall> mCalls;
  std::map<nsvc::KeyValueStore::Connection, FakeKeyValueService*> mClients;
  nsvc::KeyValueStore::Connection mLastConnection = 0;
};

}  // namespace application::testing
