#pragma once
// The fixture of suites whose programs each have a client stack of the
// local service program (a ServiceProgram): what they do together with
// the server's objects.
#include "support/RpcServiceFixture.h"
#include "support/ServiceProgram.h"
#include "support/StoreClient.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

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
};

}  // namespace application::testing
