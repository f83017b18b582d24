// Server-stored objects between two clients through the local service
// program: each client a registry of its own with its own endpoint to the
// service, and a server-object repository over its key/value service.
#include "service/ServerDO_Repository.h"
#include "support/StoreClient.h"
#include "support/TwoClientStacks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The clients' channels go through the SOCKS5 port.
namespace {

using application::dm::DomainObject;
using application::dm::ServerDO;
using application::testing::Account;
using application::testing::Answer;
using application::testing::ClientStack;
using sl::testing::waitFor;

class ServerObjectsEndToEnd : public application::testing::TwoClientStacks {
protected:
  void beforeStacks() override { network->setSocks5(sl::Url("127.0.0.1", service->port("socks5"))); }
  void make(ClientStack& stack) override
  {
    stack.make(network, new service::middleware::ConnectionOverSocks5Factory(sl::Url("127.0.0.1", 8123), network),
               [](application::service::DomainObjectCreator& creator) { creator.registerType<Account>(); });
  }
  bool seen(const SmartPtr<Account>& object, const std::string& key, const std::string& value)
  {
    return waitFor([&] { return on([&] { return object->get(key, "<none>") == value; }); });
  }
  ClientStack& writer = first;
  ClientStack& reader = second;
};

TEST_F(ServerObjectsEndToEnd, TwoClientsSeeEachOthersChanges)
{
  SmartPtr<Account> written = obtain<Account>(writer, "Account~acme", true, "");
  ASSERT_TRUE(written);
  onOwner([&] { written->setPersistantKey("name", "ACME AG"); });
  SmartPtr<Account> read = obtain<Account>(reader, "Account~acme", false);
  ASSERT_TRUE(read);
  EXPECT_TRUE(seen(read, "name", "ACME AG"));
  onOwner([&] { read->setPersistantKey("city", "Bern"); });
  EXPECT_TRUE(seen(written, "city", "Bern"));
  EXPECT_EQ(on([&] { return read->getType(); }), "Account");
  release({&written, &read});
}

TEST_F(ServerObjectsEndToEnd, AForeignLockCodeAndAMissingKeyGiveTheStoresCodes)
{
  SmartPtr<Account> held = obtain<Account>(writer, "Account~locked", true, "writer-lock");
  ASSERT_TRUE(held);
  Answer refused, missing;
  onOwner([&] {
    reader.repository->create("Account~locked", "reader-lock", refused.onObject(), refused.onError());
    reader.repository->find("Account~nobody", missing.onObject(), missing.onError());
  });
  ASSERT_TRUE(answered(refused));
  ASSERT_TRUE(answered(missing));
  EXPECT_EQ(on([&] { return refused.error; }), hx::dl_WrongLockCode);
  EXPECT_EQ(on([&] { return missing.error; }), hx::hx_DoesNotExists);
  release({&held});
}

TEST_F(ServerObjectsEndToEnd, CuttingTheWritersConnectionRemovesItsExpiringKeysForTheReader)
{
  SmartPtr<Account> written = obtain<Account>(writer, "Account~presence", true, "");
  ASSERT_TRUE(written);
  onOwner([&] {
    written->setExpiringKey("online", "yes");
    written->setPersistantKey("name", "kept");
  });
  SmartPtr<Account> read = obtain<Account>(reader, "Account~presence", false);
  ASSERT_TRUE(read);
  ASSERT_TRUE(seen(read, "online", "yes"));
  const std::string home = on([&] { return writer.rpc->home(); });
  ASSERT_TRUE(command(R"({"cmd":"rpc.cut","name":")" + home + R"("})"));
  EXPECT_TRUE(seen(read, "online", "<none>"));
  EXPECT_EQ(on([&] { return read->get("name"); }), "kept");
  // The writer comes back with the next change of the network and
  // announces its expiring key again.
  ASSERT_TRUE(waitFor([&] { return !on([&] { return writer.rpc->isConnected(); }); }));
  onOwner([&] { network->setConnected(false); });
  onOwner([&] { network->setConnected(true); });
  ASSERT_TRUE(connected(writer));
  EXPECT_TRUE(seen(read, "online", "yes"));
  release({&written, &read});
}

TEST_F(ServerObjectsEndToEnd, ALostLinkFailsTheWaitersAndTheObjectsPushAndSubscribeAgainWhenItReturns)
{
  SmartPtr<Account> written = obtain<Account>(writer, "Account~link", true, "");
  SmartPtr<Account> read = obtain<Account>(reader, "Account~link", false);
  ASSERT_TRUE(written && read);
  // A find that the service does not answer, then the link goes.
  const std::string home = on([&] { return reader.rpc->home(); });
  ASSERT_TRUE(command(R"({"cmd":"rpc.stall","name":")" + home + R"("})"));
  Answer stalled;
  onOwner([&] { reader.repository->find("Account~elsewhere", stalled.onObject(), stalled.onError()); });
  onOwner([&] { network->setConnected(false); });
  ASSERT_TRUE(answered(stalled));
  EXPECT_EQ(on([&] { return stalled.error; }), hx::sl_ConnectionClosed);
  EXPECT_TRUE(waitFor([&] {
    return on([&] { return (read->syncState() & ServerDO::CONNECTED_TO_SERVER) == 0; });
  }));
  Answer whileDown;
  onOwner([&] {
    written->setPersistantKey("while", "down");
    reader.repository->find("Account~other", whileDown.onObject(), whileDown.onError());
  });
  ASSERT_TRUE(answered(whileDown));
  EXPECT_EQ(on([&] { return whileDown.error; }), hx::sl_ConnectionClosed);

  ASSERT_TRUE(command(R"({"cmd":"rpc.stall","name":")" + home + R"(","stalled":false})"));
  onOwner([&] { network->setConnected(true); });
  ASSERT_TRUE(connected(writer));
  ASSERT_TRUE(connected(reader));
  EXPECT_TRUE(seen(read, "while", "down"));
  onOwner([&] { read->setPersistantKey("back", "again"); });
  EXPECT_TRUE(seen(written, "back", "again"));
  EXPECT_TRUE(waitFor([&] {
    return on([&] { return read->syncState(); }) == (ServerDO::ALIVE_ON_SERVER | ServerDO::CONNECTED_TO_SERVER);
  }));
  release({&written, &read});
}

}  // namespace
