#include "presentation/TypeRepository.h"

#include "support/RemoteObjects.h"

#include <gtest/gtest.h>

namespace {

using sl::BehaviourTraitsConstants;
using sl::TypeRepository;
using sl::testing::Widget;

BehaviourTraitsConstants bits(int value) { return static_cast<BehaviourTraitsConstants>(value); }

// A creatable value record whose chain states no behaviour.
class PlainValue : public sl::ISerializable {
  SL_REFLECTED_CLASS(PlainValue)
  SL_CREATABLE_CLASS(PlainValue)

public:
  static void reflectClass(sl::ClassRecipe<PlainValue>&) {}
  void serialize(sl::Message&) const override {}
  sl::ISerializable* deserialize(sl::Message&) override { return this; }
};

// States the roles 60 (interface, server, proxy, client).
class Service : public sl::IExternizable {
  SL_EXTERNIZABLE_CLASS(Service)
  SL_CREATABLE_CLASS(Service)

public:
  using SlBaseClass = sl::IExternizable;
  static void reflectClass(sl::ClassRecipe<Service>& recipe) { recipe.behaviour(60); }
};

class OtherService : public sl::IExternizable {
  SL_EXTERNIZABLE_CLASS(OtherService)
  SL_CREATABLE_CLASS(OtherService)

public:
  using SlBaseClass = sl::IExternizable;
  static void reflectClass(sl::ClassRecipe<OtherService>& recipe) { recipe.behaviour(60); }
};

// Reflected but without factory.
class Abstractish : public sl::IExternizable {
  SL_EXTERNIZABLE_CLASS(Abstractish)

public:
  using SlBaseClass = sl::IExternizable;
  static void reflectClass(sl::ClassRecipe<Abstractish>&) {}
};

TEST(TypeRepository, KeysFollowTheBehaviourTrait)
{
  SmartPtr<TypeRepository> repository(new TypeRepository());
  const sl::TypeInfo* service = Service::getStaticTypeInfo();
  repository->SetType(service);
  struct Case {
    int bits;
    bool found;
  };
  for (const Case& c : {Case{8, true}, Case{24, true}, Case{60, true}, Case{64, false}, Case{0, false},
                        Case{1, false}, Case{66, false}})
    EXPECT_EQ(repository->GetType("Service", bits(c.bits)) == service, c.found) << c.bits;
  EXPECT_EQ(repository->GetType("Service"), service);
  EXPECT_TRUE(repository->HasType("Service"));
  EXPECT_FALSE(repository->HasType("Servic"));

  const sl::TypeInfo* plain = PlainValue::getStaticTypeInfo();
  repository->SetType(plain);
  for (int b : {1, 2, 64, 127}) EXPECT_EQ(repository->GetType("PlainValue", bits(b)), nullptr) << b;
  EXPECT_EQ(repository->GetType("PlainValue"), plain);
  EXPECT_TRUE(repository->HasType("PlainValue"));

  const std::size_t before = repository->size();
  repository->SetType(Abstractish::getStaticTypeInfo());
  EXPECT_EQ(repository->size(), before);
}

TEST(TypeRepository, SecondRegistrationReplacesOnlyItsKeys)
{
  TypeRepository repository;
  repository.SetType(Service::getStaticTypeInfo());
  repository.SetType("Service", OtherService::getStaticTypeInfo(), bits(8));
  EXPECT_EQ(repository.GetType("Service", bits(8)), OtherService::getStaticTypeInfo());
  EXPECT_EQ(repository.GetType("Service", bits(16)), Service::getStaticTypeInfo());
  // Bits served by two classes name no single class.
  EXPECT_EQ(repository.GetType("Service", bits(24)), nullptr);
  // Registered under a name not its own: the lookup without bits misses
  // it, and removing the class leaves it.
  repository.SetType("Window", OtherService::getStaticTypeInfo());
  EXPECT_EQ(repository.GetType("Window"), nullptr);
  repository.RemoveType(OtherService::getStaticTypeInfo());
  EXPECT_EQ(repository.GetType("Window", bits(8)), OtherService::getStaticTypeInfo());
  repository.RemoveType(Service::getStaticTypeInfo());
  EXPECT_EQ(repository.GetType("Service", bits(16)), nullptr);
  EXPECT_EQ(repository.GetType("Service", bits(8)), OtherService::getStaticTypeInfo());
}

TEST(TypeRepository, CreatesByNameWithoutRoleAndInContext)
{
  SmartPtr<TypeRepository> repository(new TypeRepository());
  repository->SetType(Service::getStaticTypeInfo());
  SmartPtr<sl::ISerializable> server(
      repository->Create("ServiceServer", sl::IS_SERVER, "svc/one", false, sl::LifeCycleCfg()));
  ASSERT_TRUE(server);
  auto* object = dynamic_cast<Service*>(server.get());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->getUrpPath(), "svc/one");
  EXPECT_EQ(object->getWorkBehaviour(), sl::IS_SERVER);
  EXPECT_EQ(repository->Create("ServiceData", sl::IS_DATA, "", false, sl::LifeCycleCfg()), nullptr);

  // No current object: 64, which Service does not serve; the value class
  // registered under the name for 64 is made.
  repository->SetType("Service", PlainValue::getStaticTypeInfo(), bits(64));
  SmartPtr<sl::ISerializable> made(repository->ContextAwareCreate("Service"));
  EXPECT_NE(dynamic_cast<PlainValue*>(made.get()), nullptr);
  // With a current proxy the first attempt uses its behaviour.
  SmartPtr<Service> proxy(new Service());
  proxy->setWorkBehaviour(sl::IS_PROXY);
  sl::CurrentObjectScope current(proxy.get());
  SmartPtr<sl::ISerializable> relay(repository->ContextAwareCreate("ServiceProxy"));
  EXPECT_NE(dynamic_cast<Service*>(relay.get()), nullptr);
}

}  // namespace
