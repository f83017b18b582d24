#pragma once
// The fixture of suites whose programs each have a client stack of the
// local service program (a ServiceProgram): what they do together with
// the server's objects.
#include "support/RpcServiceFixture.h"
#include "support/ServiceProgram.h"
#include "support/StoreClient.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace application::testing {

class ServicePrograms : public ::service::testing::EndpointFixture {
protected:
  // The stored object of that identity, made (`create`) or found by the
  // program, once it answered; empty (and the case failed) when the
  // service refused.
  template <class T>
  SmartPtr<T> obtain(ServiceProgram& program, const std::string& identity, bool create)
  {
    Answer answer;
    onOwner([&] {
      if (create)
        program.facade->createOnServer(dm::Identity(identity), answer.onObject(), answer.onError());
      else
        program.facade->findOnServer(dm::Identity(identity), answer.onObject(), answer.onError());
    });
    EXPECT_TRUE(sl::testing::waitFor([&] { return on([&] { return answer.calls; }) > 0; })) << identity;
    EXPECT_FALSE(on([&] { return answer.failed; })) << identity << ": " << on([&] { return answer.error; });
    return on([&] { return answer.as<T>(); });
  }
  // The inquiry of that identity, created on the server by `creator` and
  // then found by `finder`; each holds its own.
  void openInquiry(ServiceProgram& creator, ServiceProgram& finder, const std::string& identity)
  {
    for (ServiceProgram* program : {&creator, &finder}) {
      holdInquiry(*program, identity, program == &creator);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  // The program's own object of that inquiry, created on the server or
  // found there.
  void holdInquiry(ServiceProgram& program, const std::string& identity, bool create = false)
  {
    Answer answer;
    onOwner([&] {
      if (create)
        program.facade->createOnServer(dm::Identity(identity), answer.onObject(), answer.onError());
      else
        program.facade->findOnServer(dm::Identity(identity), answer.onObject(), answer.onError());
    });
    ASSERT_TRUE(sl::testing::waitFor([&] { return on([&] { return answer.calls; }) > 0; }));
    ASSERT_FALSE(on([&] { return answer.failed; })) << on([&] { return answer.error; });
    onOwner([&] { program.inquiry = answer.as<dm::Inquiry>(); });
    ASSERT_TRUE(on([&] { return bool(program.inquiry); }));
  }
  // The store calls the programs sent for one key, in the order the service
  // took them: the method names (without the endpoint's "<name>/") of the
  // call log's incoming requests whose first parameter is that key.
  std::vector<std::string> storeCallsFor(const std::string& key)
  {
    std::vector<std::string> methods;
    const boost::json::value log = boost::json::parse(service->command(R"({"cmd":"log"})"));
    for (const auto& entry : log.at("entries").as_array()) {
      if (entry.at("direction").as_string() != "in") continue;
      boost::system::error_code failed;
      const boost::json::value call = boost::json::parse(entry.at("text").as_string(), failed);
      if (failed || !call.is_object()) continue;
      const auto* method = call.as_object().if_contains("method");
      const auto* params = call.as_object().if_contains("params");
      if (!method || !method->is_string() || !params || !params->is_array() || params->as_array().empty())
        continue;
      const auto& first = params->as_array().front();
      if (!first.is_string() || first.as_string() != key) continue;
      const std::string name(method->as_string());
      methods.push_back(name.substr(name.find('/') + 1));
    }
    return methods;
  }
  // The program's connection cut by the service.
  bool cut(ServiceProgram& program)
  {
    const std::string home = on([&] { return program.stack.rpc->home(); });
    return command(R"({"cmd":"rpc.cut","name":")" + home + R"("})");
  }
};

}  // namespace application::testing
