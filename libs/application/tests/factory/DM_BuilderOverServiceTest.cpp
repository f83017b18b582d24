// The built model against the local service program, on the endpoint
// fixture's owner thread: once with an endpoint given to the build (a
// direct JSON channel to the service's rpc listener) that its maker lets go
// before the first request, once with the RPC service's own endpoint through
// the SOCKS5 port of the registry's server connection (the fixture's
// network, whose SOCKS5 port is the service's front). Both reach the store
// and the server clock, and publish this session's resource.
#include "domainmodel/factories/DM_Builder.h"

#include "domainmodel/computer/LocalWindowsSessionResource.h"
#include "network/KeyValueService.h"
#include "rpc/RpcServiceImpl.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/RpcServiceFixture.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

using application::dm::DM_Builder;
using application::dm::LocalWindowsSessionResource;
namespace svc = ::service;

class DM_BuilderOverService : public svc::testing::RpcServiceFixture {
protected:
  void TearDown() override
  {
    onOwner([this] {
      if (builder) builder->tearDownRepositories();
      builder.reset();
    });
    RpcServiceFixture::TearDown();
  }

  void build(svc::middleware::RpcEndpoint* given)
  {
    onOwner([&] {
      builder = std::make_unique<DM_Builder>();
      EXPECT_EQ(builder->build(given, norvale::STARTED_BY_USER_AS_INTERACTIVE), hx::NoError);
    });
  }
  // The model's RPC service, connected once the network stands.
  SmartPtr<svc::RpcServiceImpl> connectModel()
  {
    SmartPtr<svc::RpcServiceImpl> made = on([this] {
      const SmartPtr<svc::RpcService> rpc = builder->mServiceRepository->instance<svc::RpcService>();
      return SmartPtr<svc::RpcServiceImpl>(dynamic_cast<svc::RpcServiceImpl*>(rpc.get()));
    });
    EXPECT_TRUE(made);
    if (!made) return made;
    EXPECT_EQ(on([&] { return made->timeOutMs(); }), 15000u);
    onOwner([this] { network->setConnected(true); });
    EXPECT_TRUE(sl::testing::waitFor([&] { return on([&] { return made->isConnected(); }); }));
    return made;
  }
  // A "kvs::combine" and a "get" of the same entry through the model's
  // key/value service; the value read back.
  std::string roundTrip(const std::string& key, const std::string& value)
  {
    bool combined = false;
    std::string read;
    hx::ErrorID error = hx::NoError;
    onOwner([&] {
      const SmartPtr<svc::KeyValueService> kvs = builder->mServiceRepository->instance<svc::KeyValueService>();
      kvs->combine(
          key, {{"field", value}},
          [&, kvs] {
            combined = true;
            kvs->get(
                key, [&](const svc::KeyValueService::Fields& fields) { read = fields.count("field") ? fields.at("field") : "?"; },
                [&](hx::ErrorID e) { error = e; });
          },
          [&](hx::ErrorID e) { error = e; });
    });
    EXPECT_TRUE(sl::testing::waitFor([&] { return on([&] { return !read.empty() || error != hx::NoError; }); }));
    EXPECT_TRUE(on([&] { return combined; }));
    EXPECT_EQ(on([&] { return error; }), hx::NoError);
    return on([&] { return read; });
  }
  // The fields of the service's entry under `key`; empty when there is none.
  std::map<std::string, std::string> storedFields(const std::string& key)
  {
    std::map<std::string, std::string> fields;
    const boost::json::value dump = boost::json::parse(service->command(R"({"cmd":"kvs.dump"})"));
    for (const auto& entry : dump.at("entries").as_array()) {
      if (entry.at("key").as_string() != key) continue;
      for (const auto& field : entry.at("fields").as_array())
        fields[std::string(field.as_array()[0].as_string())] = std::string(field.as_array()[1].as_string());
    }
    return fields;
  }
  // This session's resource, made by its local holder on the first look-up,
  // and found published under its address in the facade's entry format.
  void expectPublishedResource(const std::string& home)
  {
    const SmartPtr<LocalWindowsSessionResource> local =
        on([this] { return builder->mDO_Repository->instance<LocalWindowsSessionResource>(); });
    ASSERT_TRUE(local);
    EXPECT_EQ(on([&] { return builder->mDO_Repository->instance<LocalWindowsSessionResource>(); }), local);
    ASSERT_TRUE(on([&] { return bool(local->mResource); }));
    EXPECT_EQ(on([&] { return local->mResource->getType(); }), "WindowsSessionResource");
    EXPECT_EQ(on([&] { return local->mResource->getVersion(); }), "1.5");
    const std::string address = on([&] { return local->mResource->getAddr(); });
    EXPECT_EQ(address.rfind(home + "/WindowsSessionResource~", 0), 0u) << address;
    ASSERT_TRUE(sl::testing::waitFor([&] { return !storedFields(address).empty(); })) << address;
    std::map<std::string, std::string> fields = storedFields(address);
    EXPECT_EQ(fields["$type"], "WindowsSessionResource");
    EXPECT_EQ(fields["$version"], "1.5");
    EXPECT_FALSE(fields["$value"].empty());
    EXPECT_EQ(fields.count("$home"), 1u);
  }
  void demolish()
  {
    bool done = false;
    onOwner([&] { builder->demolish([&](hx::ErrorID) { done = true; }); });
    EXPECT_TRUE(sl::testing::waitFor([&] { return on([&] { return done; }); }));
    onOwner([this] { builder.reset(); });
  }

  std::unique_ptr<DM_Builder> builder;
};

TEST_F(DM_BuilderOverService, AGivenEndpointDroppedByItsMakerCarriesTheModelToTheService)
{
  SmartPtr<svc::testing::Endpoint> given = makeEndpoint();
  build(given.get());
  onOwner([&] { given.reset(); });
  const SmartPtr<svc::RpcServiceImpl> rpc = connectModel();
  ASSERT_TRUE(rpc);
  EXPECT_FALSE(logged("utils::getServerTime").empty());
  EXPECT_EQ(roundTrip("builder-direct", "one"), "one");
  expectPublishedResource(on([&] { return rpc->home(); }));
  demolish();
}

TEST_F(DM_BuilderOverService, WithoutEndpointTheRpcServiceGoesThroughTheServerConnectionsSocks5Port)
{
  build(nullptr);
  // The registry's server connection is the fixture's network.
  onOwner([this] {
    builder->mServiceRepository->registerType(svc::NetworkConnectionService::cServiceName,
                                              SmartPtr<svc::Service>(network.get()));
  });
  const SmartPtr<svc::RpcServiceImpl> rpc = connectModel();
  ASSERT_TRUE(rpc);
  EXPECT_GE(on([this] { return network->socks5Queries(); }), 1);
  EXPECT_FALSE(logged("utils::getServerTime").empty());
  EXPECT_EQ(roundTrip("builder-socks5", "two"), "two");
  expectPublishedResource(on([&] { return rpc->home(); }));
  demolish();
}

}  // namespace
