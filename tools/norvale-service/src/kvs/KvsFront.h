#pragma once
// The "kvs::" methods of the server endpoint: decodes each request's params
// (by position), calls the KeyValueStore and encodes its outcome.
//
//   kvs::combine                      [key, fields]
//   kvs::combine_and_expire           [key, fields, seconds]
//   kvs::combine_and_rm_w_lockCode    [key, lock code, fields, names to remove]
//   kvs::combine_and_rm_after_logoff  [key, lock code, fields, names to remove]
//   kvs::get, kvs::subscribe          [key]
//   kvs::subscribe_w_lockCode         [key, lock code]
//   kvs::unsubscribe                  [key]
//   kvs::remove                       [keys]
//   kvs::expire                       [keys, seconds]
// fields are [[name, value], ...] (strings), seconds an integer 0 to
// 2^32-1. "get" and every reply of a subscription answer [fields], the
// others []; params of another shape get sl_DataContentError, the store's
// refusals their codes. Other "kvs::" names are not served here (the
// listener answers sl_UnknownMethod).
//
// Network thread only (RpcServices).
#include "kvs/KeyValueStore.h"
#include "rpc/RpcServices.h"

namespace nsvc::kvs {

class KvsFront : public rpc::RpcServices {
public:
  explicit KvsFront(KeyValueStore::Clock clock);

  KeyValueStore& store() { return store_; }
  // The texts that carry the store's pushes to their connections.
  static std::vector<rpc::Outgoing> encode(const std::vector<KeyValueStore::Push>& pushes);

  bool serves(std::string_view member) const override;
  rpc::Served serve(std::uint64_t connection, std::string_view member, std::string_view params,
                    const std::string& id) override;
  std::vector<rpc::Outgoing> ended(std::uint64_t connection) override;
  std::vector<rpc::Outgoing> tick() override;
  std::optional<std::string> loggedParams(std::string_view member, std::string_view params) const override;

private:
  KeyValueStore store_;
};

}  // namespace nsvc::kvs
