// The registry of services: one instance per name made on the first
// request, factory, configuration step and creation hook in that order, the
// instance entered only after the hook, and shutdown in byte order.
#include "service/ServiceRepository.h"
#include "service/Service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using service::Service;
using service::ServiceRepository;

std::vector<std::string> gEvents;

template <const char* Name>
class Recorded : public Service {
public:
  static constexpr const char* cServiceName = Name;
  Recorded() { gEvents.push_back(std::string("make ") + Name); }
  void onCreationDone() override { gEvents.push_back(std::string("done ") + Name); }
  void onShutdownBegin() override { gEvents.push_back(std::string("shutdown ") + Name); }
  int configured = 0;
};

constexpr char kAuth[] = "AuthService";
constexpr char kKeyValue[] = "KeyValueService";
constexpr char kRpc[] = "RpcService";
constexpr char kS3[] = "S3Service";
constexpr char kSftp[] = "SFTP_ClientService";
constexpr char kSecurity[] = "SecurityService";

using Auth = Recorded<kAuth>;
using Rpc = Recorded<kRpc>;

// A second implementation under the same name.
class OtherRpc : public Rpc {
};

// Asks for the RPC service in its hook, as the key/value service does.
class KeyValue : public Recorded<kKeyValue> {
public:
  void onCreationDone() override
  {
    rpc = instance<Rpc>();
    Recorded<kKeyValue>::onCreationDone();
  }
  SmartPtr<Rpc> rpc;
};

class ServiceRepositoryTest : public testing::Test {
protected:
  void SetUp() override { gEvents.clear(); }
};

TEST_F(ServiceRepositoryTest, MakesOneInstancePerNameWithFactoryConfigurationAndHookOnceInOrder)
{
  ServiceRepository registry;
  registry.registerType<Rpc>([](Service* made) {
    gEvents.push_back("configure RpcService");
    static_cast<Rpc*>(made)->configured += 1;
  });
  const SmartPtr<Rpc> first = registry.instance<Rpc>();
  const SmartPtr<Service> second = registry.instance("RpcService");
  ASSERT_TRUE(first);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(first->configured, 1);
  EXPECT_EQ(first->serviceRepository(), &registry);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"make RpcService", "configure RpcService", "done RpcService"}));
}

TEST_F(ServiceRepositoryTest, EntersAnInstanceOnlyAfterItsHookAndTheServicesItsHookAskedForFirst)
{
  ServiceRepository registry;
  registry.registerType<Rpc>();
  registry.registerType<KeyValue>();
  const SmartPtr<KeyValue> kv = registry.instance<KeyValue>();
  ASSERT_TRUE(kv && kv->rpc);
  EXPECT_EQ(registry.instance<Rpc>().get(), kv->rpc.get());
  EXPECT_EQ(gEvents, (std::vector<std::string>{"make KeyValueService", "make RpcService", "done RpcService",
                                               "done KeyValueService"}));

  // While the hook runs the name is not entered yet: an instance entered
  // there wins over the one just made.
  class Early : public Recorded<kAuth> {
  public:
    void onCreationDone() override
    {
      if (!serviceRepository()) return;
      substitute = SmartPtr<Service>(new Auth);
      serviceRepository()->registerType("AuthService", substitute);
    }
    SmartPtr<Service> substitute;
  };
  registry.registerType<Early>();
  const SmartPtr<Service> auth = registry.instance("AuthService");
  ASSERT_TRUE(auth);
  EXPECT_EQ(dynamic_cast<Early*>(auth.get()), nullptr) << "the instance entered during the hook stays";
}

TEST_F(ServiceRepositoryTest, AnUnknownNameGivesNullAndChangesNothingUntilItIsRegistered)
{
  ServiceRepository registry;
  EXPECT_FALSE(registry.instance("AuthService"));
  EXPECT_FALSE(registry.instance<Auth>());
  EXPECT_FALSE(registry.create("AuthService"));
  EXPECT_TRUE(gEvents.empty());
  registry.registerType<Auth>();
  const SmartPtr<Auth> made = registry.instance<Auth>();
  ASSERT_TRUE(made);
  EXPECT_EQ(registry.instance("AuthService").get(), made.get());
}

TEST_F(ServiceRepositoryTest, ANewFactoryServesOnlyLaterInstancesAndEnteredInstancesStay)
{
  ServiceRepository registry;
  registry.registerType<Rpc>();
  const SmartPtr<Service> old = registry.instance("RpcService");
  registry.registerType<OtherRpc>();
  EXPECT_EQ(registry.instance("RpcService").get(), old.get());
  EXPECT_NE(dynamic_cast<OtherRpc*>(registry.create("RpcService").get()), nullptr);

  registry.registerType("RpcService", SmartPtr<Service>(new Rpc));
  EXPECT_EQ(registry.instance("RpcService").get(), old.get()) << "an existing instance is kept";
  registry.registerType("AuthService", SmartPtr<Service>());
  registry.registerType<Auth>();
  EXPECT_NE(registry.instance("AuthService"), nullptr) << "a null service entered nothing";

  const SmartPtr<Service> outside(new Auth);
  registry.registerType("S3Service", outside);
  EXPECT_EQ(registry.instance("S3Service").get(), outside.get());
}

TEST_F(ServiceRepositoryTest, TeardownTellsEveryEnteredServiceInByteOrderOfTheNames)
{
  {
    ServiceRepository registry;
    registry.registerType<Recorded<kSecurity>>();
    registry.registerType<Recorded<kRpc>>();
    registry.registerType<Recorded<kSftp>>();
    registry.registerType<Recorded<kAuth>>();
    registry.registerType<Recorded<kS3>>();
    registry.registerType<Recorded<kKeyValue>>();
    for (const char* name : {kSecurity, kRpc, kSftp, kAuth, kS3, kKeyValue}) ASSERT_TRUE(registry.instance(name));
    // Made but never entered: no shutdown from the registry.
    ASSERT_TRUE(registry.create("AuthService"));
    gEvents.clear();
  }
  EXPECT_EQ(gEvents, (std::vector<std::string>{"shutdown AuthService", "shutdown KeyValueService",
                                               "shutdown RpcService", "shutdown S3Service",
                                               "shutdown SFTP_ClientService", "shutdown SecurityService"}));
}

TEST_F(ServiceRepositoryTest, AServiceMadeOutsideARegistryFindsNoOtherService)
{
  const SmartPtr<KeyValue> alone(new KeyValue);
  alone->onCreationDone();
  EXPECT_FALSE(alone->rpc);
}

}  // namespace
