// The wire texts of request, success and error reply, byte for byte; what
// reading accepts and rejects; names that need escaping and long names.
#include "middleware/common/MsgFactory.h"
#include "middleware/common/RpcMsg.h"
#include "middleware/common/RpcResponse.h"
#include "presentation/JsonError.h"
#include "presentation/JsonMessage.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

namespace {

using namespace service::middleware;

// Parses the text into a message for fromJson.
sl::JsonMessage& parsed(sl::JsonMessage& msg, const std::string& text)
{
  msg.reset(text);
  return msg;
}

TEST(RpcMessages, WritesTheThreeTextsByteForByte)
{
  EXPECT_EQ(*RpcMsg(Addr("server/kvs::subscribe"), "c", "[\"k\",1]", 7).asCompactJson(),
            R"({"method":"server/kvs::subscribe","params":["k",1],"id":["c",7]})");
  EXPECT_EQ(*RpcMsg(Addr("kvs"), "", "[]", 4294967295u).asCompactJson(),
            R"({"method":"/kvs","params":[],"id":["",4294967295]})");
  EXPECT_EQ(*RpcSuccessMsg("c", 3, "[]").asCompactJson(), R"({"result":[],"id":["c",3]})");
  EXPECT_EQ(*RpcErrorMsg("c", 3, hx::sl_UnknownMethod).asCompactJson(),
            R"({"error":[100121,"sl_UnknownMethod"],"id":["c",3]})");
  EXPECT_EQ(*RpcErrorMsg("c", 0, static_cast<hx::ErrorID>(4711)).asCompactJson(),
            R"x({"error":[4711,"unknown ErrorID id (4711)"],"id":["c",0]})x");
}

TEST(RpcMessages, ReadsBackWhatWasWritten)
{
  sl::JsonMessage msg;
  RpcErrorMsg error;
  error.fromJson(parsed(msg, *RpcErrorMsg("c", 3, hx::sl_UnknownMethod).asCompactJson()));
  EXPECT_EQ(error.mValue, hx::sl_UnknownMethod);
  EXPECT_EQ(error.mSender, "c");
  EXPECT_EQ(error.mId, 3u);

  RpcSuccessMsg success;
  success.fromJson(parsed(msg, R"({"result":[ 1.50, {"a" : [true]} ],"id":["s",-1,"more"],"x":1})"));
  EXPECT_EQ(success.mValue, R"([1.5,{"a":[true]}])");
  EXPECT_EQ(success.mSender, "s");
  EXPECT_EQ(success.mId, 4294967295u) << "the low 32 bits";
  success.fromJson(parsed(msg, *RpcSuccessMsg("c", 1, "[]").asCompactJson()));
  EXPECT_EQ(success.mValue, "[]");

  RpcMsg request;
  request.fromJson(parsed(msg, R"({"id":["me",4294967296],"params":["p"],"method":" srv / loopback :: echo "})"));
  EXPECT_EQ(request.mAddr, Addr("srv", "loopback", "echo"));
  EXPECT_EQ(request.mParams, R"(["p"])");
  EXPECT_EQ(request.mSender, "me");
  EXPECT_EQ(request.mId, 0u);
}

TEST(RpcMessages, RejectsEveryWrongShape)
{
  const char* requests[] = {
    R"({"method":"a/b::c","params":{},"id":["c",1]})",
    R"({"method":"a/b::c","params":3,"id":["c",1]})",
    R"({"method":"a/b::c","id":["c",1]})",
    R"({"method":7,"params":[],"id":["c",1]})",
    R"({"params":[],"id":["c",1]})",
    R"({"method":"a/b::c","params":[],"id":"c"})",
    R"({"method":"a/b::c","params":[],"id":[1,2]})",
    R"({"method":"a/b::c","params":[],"id":["c"]})",
    R"({"method":"a/b::c","params":[],"id":["c","1"]})",
    R"({"method":"a/b::c","params":[]})",
    R"(["method"])",
    "not json",
  };
  const char* successes[] = {
    R"({"result":3,"id":["c",1]})",
    R"({"result":{},"id":["c",1]})",
    R"({"id":["c",1]})",
    R"({"result":[],"id":[]})",
  };
  const char* errors[] = {
    R"({"error":"sl_TimeOut","id":["c",1]})",
    R"({"error":[],"id":["c",1]})",
    R"({"error":["sl_TimeOut",100001],"id":["c",1]})",
    R"({"error":[100001,"sl_TimeOut"]})",
    R"({"id":["c",1]})",
  };
  sl::JsonMessage msg;
  for (const char* text : requests) {
    RpcMsg m;
    EXPECT_THROW(m.fromJson(parsed(msg, text)), sl::JsonError) << text;
  }
  for (const char* text : successes) {
    RpcSuccessMsg m;
    EXPECT_THROW(m.fromJson(parsed(msg, text)), sl::JsonError) << text;
  }
  for (const char* text : errors) {
    RpcErrorMsg m;
    EXPECT_THROW(m.fromJson(parsed(msg, text)), sl::JsonError) << text;
  }
}

TEST(RpcMessages, NamesThatNeedEscapingGiveValidJsonThatReadsBackEqual)
{
  const std::string names[] = {"a\"b", "back\\slash", "line\nend\ttab\x01\x1f", "\"},\"x\":{\"", "ümlaut"};
  sl::JsonMessage msg;
  for (const std::string& name : names) {
    const RpcMsg request(Addr(name, name, name), name, "[]", 9);
    const std::string text = *request.asCompactJson();
    EXPECT_NO_THROW(boost::json::parse(text)) << text;
    RpcMsg back;
    back.fromJson(parsed(msg, text));
    EXPECT_EQ(back.mSender, name);
    // The address text is split again on reading: compare the text form.
    EXPECT_EQ(back.mAddr.addr(), request.mAddr.addr()) << text;
    EXPECT_EQ(back.mParams, "[]");

    for (const auto& reply : {*RpcSuccessMsg(name, 2, "[1]").asCompactJson(),
                              *RpcErrorMsg(name, 2, hx::sl_TimeOut).asCompactJson()}) {
      EXPECT_NO_THROW(boost::json::parse(reply)) << reply;
      EXPECT_EQ(boost::json::parse(reply).as_object().size(), 2u) << "no member added: " << reply;
    }
    RpcErrorMsg error;
    error.fromJson(parsed(msg, *RpcErrorMsg(name, 2, hx::sl_TimeOut).asCompactJson()));
    EXPECT_EQ(error.mSender, name);
  }
}

TEST(RpcMessages, LongNamesArriveWhole)
{
  const std::string name(1000, 'n');
  const std::string method = name + "/" + name + "::" + name;
  sl::JsonMessage msg;
  RpcMsg request;
  request.fromJson(parsed(msg, *RpcMsg(Addr(method), name, "[]", 1).asCompactJson()));
  EXPECT_EQ(request.mAddr.addr(), method);
  EXPECT_EQ(request.mSender, name);
  RpcErrorMsg error;
  error.fromJson(parsed(msg, *RpcErrorMsg(name, 4294967295u, hx::sl_CouldntConnectSshNetworkOrTargetUrl).asCompactJson()));
  EXPECT_EQ(error.mSender, name);
  EXPECT_EQ(error.mValue, hx::sl_CouldntConnectSshNetworkOrTargetUrl);
}

TEST(RpcMessages, TheFactoryNumbersRequestsFromZeroWithItsHomeAsSender)
{
  MsgFactory factory;
  factory.setHome("local_client_1");
  const SmartPtr<RpcMsg> first = factory.createOutgoingRpcMsg(Addr("server/loopback::echo"), "[]");
  const SmartPtr<RpcMsg> second = factory.createOutgoingRpcMsg(Addr("server/loopback::echo"), "[1]");
  EXPECT_EQ(first->mId, 0u);
  EXPECT_EQ(second->mId, 1u);
  EXPECT_EQ(first->mSender, "local_client_1");
  EXPECT_EQ(second->mSender, "local_client_1");
  EXPECT_EQ(second->mParams, "[1]");
  factory.setNextSeq(4294967295u);
  EXPECT_EQ(factory.createOutgoingRpcMsg(Addr("a/b"), "[]")->mId, 4294967295u);
  EXPECT_EQ(factory.createOutgoingRpcMsg(Addr("a/b"), "[]")->mId, 0u) << "wraps";

  const SmartPtr<RpcSuccessMsg> success = MsgFactory::createRpcSuccessMsg("c", 5);
  EXPECT_EQ(success->mValue, "");
  EXPECT_EQ(MsgFactory::createRpcFailureMsg("c", 5, hx::NoError)->mValue, hx::NoError);
}

}  // namespace
