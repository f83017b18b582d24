// The remote object of the page's address requests: its reflection record,
// its factory, and a "setUriRequest" call written into a message, carried
// across a joined pair of channel multiplexers and invoked on the object the
// type repository made on the far side.
#include "html_control/URLRequestRMI.h"

#include "ClassVersion.h"
#include "presentation/AddressLabel.h"
#include "presentation/PropertyInfo.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/TypeRepository.h"
#include "presentation/XmlMessage.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

using app_elements::window::URLRequestRMI;

TEST(URLRequestRMI, ReflectionRecord)
{
  const sl::TypeInfo* type = URLRequestRMI::getStaticTypeInfo();
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->mTypeName, "URLRequestRMI");
  EXPECT_EQ(type->mScope, "app_elements::window");
  EXPECT_EQ(type->mBaseClass, sl::IExternizable::getStaticTypeInfo());
  EXPECT_EQ(type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 60);
  ASSERT_NE(type->mClassVersion, nullptr);
  EXPECT_EQ(type->mClassVersion->mType, 64);
  EXPECT_EQ(type->mClassVersion->GetVersion(), "1.29");

  const sl::MethodInfo* method = type->GetMethod("setUriRequest");
  ASSERT_NE(method, nullptr);
  ASSERT_EQ(type->mProperties.size(), 1u);
  const sl::PropertyInfo* property = type->mProperties[0];
  EXPECT_EQ(property->mName, "mUri");
  EXPECT_EQ(property->mType->mXmlName, "xs:string");
  URLRequestRMI probe;
  EXPECT_EQ(reinterpret_cast<const char*>(&probe) + property->mOffset, reinterpret_cast<const char*>(&probe.mUri));

  ASSERT_NE(type->mCreator, nullptr);
  const SmartPtr<sl::ISerializable> made(type->mCreator("requests", sl::IS_SERVER, false, 0, 0));
  const auto* request = dynamic_cast<const URLRequestRMI*>(made.get());
  ASSERT_NE(request, nullptr);
  EXPECT_TRUE(request->mUri.empty());
  EXPECT_EQ(request->getInstanceName(), "requests");

  EXPECT_EQ(URLRequestRMI("http://127.0.0.1/a").mUri, "http://127.0.0.1/a");
}

// One side of the pair: hands every message it receives to `onMessage`.
class Side : public sl::SourceSinkConnector {
public:
  Side(const std::string& name, sl::ConnectorBehaviour behaviour)
      : sl::SourceSinkConnector(sl::ChannelAttributes{behaviour, name, SmartPtr<hx::threading::ThreadInfo>()})
  {
  }
  ~Side() override { hx::delegate::CallBack::disconnect_all(); }

  unsigned int getPendingBytes(sl::PriorityLevel) const override { return 0; }
  void logProfile(sl::PriorityLevel) override {}
  void onAddedConnector(int) override { ++joined; }
  void onRemovedConnector(int, const std::string&) override {}
  void onWriteEvent(SmartPtr<sl::SerialScatterGather>& message) override
  {
    if (onMessage) onMessage(message);
  }

  std::atomic<int> joined{0};
  std::function<void(SmartPtr<sl::SerialScatterGather>&)> onMessage;
};

TEST(URLRequestRMI, SetUriRequestAcrossAChannelPairStoresTheText)
{
  // The far side knows the type by its name and makes the object from it.
  SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
  types->SetType(URLRequestRMI::getStaticTypeInfo());
  const SmartPtr<sl::ISerializable> made(
      types->Create("URLRequestRMI", sl::IS_SERVER, "htmlWindow/requests", false, sl::LifeCycleCfg()));
  const SmartPtr<URLRequestRMI> target(dynamic_cast<URLRequestRMI*>(made.get()));
  ASSERT_TRUE(target);
  std::map<std::string, URLRequestRMI*> objects{{target->getUrpPath(), target.get()}};

  SmartPtr<Side> near(new Side("near", sl::CB_TRANSPORT_CHANNEL));
  SmartPtr<Side> far(new Side("far", sl::CB_RPC_SERVER));
  std::string invoked;
  hx::ErrorID outcome = hx::sl_GeneralException;
  far->onMessage = [&](SmartPtr<sl::SerialScatterGather>& package) {
    SmartPtr<sl::XmlMessage> reader(new sl::XmlMessage());
    reader->Initialize(*package, types);
    sl::Message::ReadCommand command(reader.get());
    reader->StartReadCommand(&command);
    const auto found = objects.find(command.mObjectReference);
    if (!command.mIsValid || found == objects.end()) return;
    invoked = command.mObjectReference + "::" + command.mMethodName;
    outcome = found->second->localInvoke(command.mMethodName, *reader).first;
  };
  sl::SourceSinkConnector::connect(*near, *far);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((near->joined == 0 || far->joined == 0) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(near->joined > 0 && far->joined > 0);

  const std::string uri = "http://127.0.0.1:8080/seite?a=1&b=\"zwei\"";
  sl::XmlMessage writer;
  sl::AddressLabel call(target->getUrpPath(), "setUriRequest");
  sl::Message::WriteCommand scope{&writer};
  writer.StartWriteCommand(&scope, call);
  writer.WriteString(uri);
  writer.StopWriteCommand(&scope);
  EXPECT_EQ((*near->getWriteEvent())(sl::AddressLabel(-1), writer.GetBinaryPackage(),
                                     sl::SourceSinkConnector::gEmptyEvent),
            1);

  EXPECT_EQ(invoked, "htmlWindow/requests::setUriRequest");
  EXPECT_EQ(outcome, hx::NoError);
  EXPECT_EQ(target->mUri, uri);
  sl::SourceSinkConnector::disconnect(*near, *far);
}

}  // namespace
