// This machine's computer record from the factory through the local
// service program, two client stacks of one machine (the same host name and
// MAC address), each with its repository facade and configuration: names
// held under other lock codes give way to the next candidates, a second
// client finds the record the first one made, the entries the second one
// signed on drop when its connection is cut, and the computer secret stays
// out of every log line of the run, answers of the JSON-RPC link included.
#include "command_line/commandLineInterface.h"
#include "domainmodel/ComputerIdentity.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/impl/Configuration_w_Qt.h"
#include "domainmodel/product/ProductVersion.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "middleware/common/LocalConnectionFactory.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "service/DO_Repository.h"
#include "service/private/ComputerFactory.h"
#include "support/ClientStack.h"
#include "support/ComputerNames.h"
#include "support/ConfigurationWorld.h"
#include "support/LogCapture.h"
#include "support/StoreClient.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <list>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using application::service::ComputerFactory;
using application::service::DO_Repository;
using application::testing::Answer;
using application::testing::ClientStack;
using namespace application::dm;
using sl::testing::waitFor;

// One machine: every client of the test runs on it.
class MachineOs : public service::OS_AbstractionServiceImpl {
public:
  static constexpr const char* cHost = "desk";
  static constexpr const char* cMac = "02:00:5e:10:20:07";
  std::string hostName() const override { return cHost; }
  std::string macAddress() const override { return cMac; }
};

// A process of the program: its stack, its facade over the stack's
// registry, and its configuration.
struct Client {
  ClientStack stack;
  hx::commandLineInterface commandLine{std::vector<std::string>{"client"}};
  std::unique_ptr<DO_Repository> facade;
  SmartPtr<Configuration_w_Qt> config;
};

struct StoredEntry {
  std::string lockCode;
  std::map<std::string, std::string> fields;
};

class ComputerFactoryEndToEnd : public service::testing::EndpointFixture {
protected:
  void SetUp() override
  {
    EndpointFixture::SetUp();
    application::testing::ConfigurationWorld::useApplicationNames();
    onOwner([this] {
      for (Client* client : {&first, &second}) make(*client);
      network->setConnected(true);
    });
    for (Client* client : {&first, &second})
      ASSERT_TRUE(waitFor([&] { return on([&] { return client->stack.rpc->isConnected(); }); }));
  }
  void TearDown() override
  {
    onOwner([this] {
      held.clear();
      for (Client* client : {&first, &second}) {
        client->config.reset();
        client->facade.reset();
        client->stack.reset();
      }
    });
    EndpointFixture::TearDown();
  }
  void make(Client& client)
  {
    client.stack.make<MachineOs>(network, new service::middleware::LocalConnectionFactory(rpcUrl(), network));
    client.facade.reset(DO_Repository::createConnected_Repository(client.stack.registry.get()));
    client.facade->serverDO_Repo()->creator().registerType<Computer>();
    client.facade->distributedDO_Repo()->creator().registerType<LoggedOnUser>();
    client.facade->localRepo()->creator().registerType<ProductVersion>();
    client.facade->localRepo()->creator().registerType<Configuration_w_Qt>();
    client.config = client.facade->createLocalSingleton<Configuration_w_Qt>(
        &client.commandLine, UserStorage::create(STORAGE_IN_REGISTRY), GlobalStorage::create(NO_STORAGE));
    client.facade->localRepo()->add(SmartPtr<DomainObject>(client.config.get()));
  }

  // One job of `client`'s factory, the factory let go by the caller at
  // once, until it answered.
  Answer& job(Client& client)
  {
    Answer& answer = answers.emplace_back();
    onOwner([&] {
      SmartPtr<ComputerFactory> factory = ComputerFactory::create(client.facade.get());
      factory->createOrFindComputer(answer.onObject(), answer.onError(), factory);
    });
    EXPECT_TRUE(waitFor([&] { return on([&] { return answer.calls; }) > 0; }));
    onOwner([&] {
      if (answer.object) held.push_back(answer.object);
    });
    return answer;
  }
  void emptyConfiguration(Client& client)
  {
    onOwner([&] { client.config->setComputerIdentity(ComputerIdentity(), ""); });
  }
  std::string secretOf(Client& client)
  {
    return on([&] { return client.config->getComputerSecret(); });
  }
  std::string nameOf(Client& client)
  {
    return on([&] { return client.config->getComputerIdentity().name(); });
  }
  std::string version()
  {
    return on([&] { return first.facade->instanceOfProductVersion()->fullVersion().asString(); });
  }
  // A computer record held under another machine's lock code.
  void seedTaken(const std::string& name, const std::string& lockCode)
  {
    ASSERT_TRUE(command(R"({"cmd":"kvs.seed","key":"Computer~)" + name +
                        R"(","fields":[["$type","Computer"],["$version","1.0"]],"lockCode":")" + lockCode + R"("})"));
  }
  std::map<std::string, StoredEntry> stored()
  {
    std::map<std::string, StoredEntry> entries;
    const boost::json::value dump = boost::json::parse(service->command(R"({"cmd":"kvs.dump"})"));
    for (const auto& item : dump.at("entries").as_array()) {
      StoredEntry& entry = entries[std::string(item.at("key").as_string())];
      entry.lockCode = std::string(item.at("lockCode").as_string());
      for (const auto& field : item.at("fields").as_array())
        entry.fields[std::string(field.as_array()[0].as_string())] = std::string(field.as_array()[1].as_string());
    }
    return entries;
  }
  template <class T>
  SmartPtr<T> heldAs(const Answer& answer)
  {
    return on([&] { return answer.as<T>(); });
  }

  Client first, second;
  std::list<Answer> answers;
  std::vector<SmartPtr<DomainObject>> held;
};

const std::regex cSecretForm("[0-9a-z]{5}-[0-9a-z]{5}");

TEST_F(ComputerFactoryEndToEnd, NamesTakenUnderOtherLockCodesGiveWayToTheNextCandidates)
{
  const std::vector<std::string> candidates = application::testing::candidatesAfter("desk", MachineOs::cMac, 4);
  seedTaken("desk", "other-00000");
  seedTaken(candidates[0], "other-00001");
  seedTaken(candidates[1], "other-00002");

  emptyConfiguration(first);
  const Answer& made = job(first);
  ASSERT_FALSE(on([&] { return made.failed; })) << on([&] { return made.error; });
  EXPECT_EQ(on([&] { return made.object->getIdentity(); }), "Computer~" + candidates[2]);
  const std::string secret = secretOf(first);
  EXPECT_TRUE(std::regex_match(secret, cSecretForm)) << secret;
  EXPECT_EQ(nameOf(first), candidates[2]);

  // The version is written after the creation has answered.
  std::map<std::string, StoredEntry> entries;
  for (int tries = 0; tries < 100; ++tries) {
    entries = stored();
    if (entries["Computer~" + candidates[2]].fields.count("CurrentVersion") != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  StoredEntry& created = entries["Computer~" + candidates[2]];
  EXPECT_EQ(created.lockCode, secret);
  EXPECT_EQ(created.fields["$type"], "Computer");
  EXPECT_EQ(created.fields["UpdateBehaviour"], "[1]");
  EXPECT_EQ(created.fields["CurrentVersion"], version());
  EXPECT_EQ(entries["Computer~desk"].lockCode, "other-00000");
  EXPECT_EQ(entries["Computer~" + candidates[0]].lockCode, "other-00001");
  EXPECT_EQ(entries["Computer~" + candidates[1]].lockCode, "other-00002");
  EXPECT_EQ(entries["Computer~desk"].fields.count("CurrentVersion"), 0u) << "a taken record was written";

  // Another process of the same machine that starts from an empty
  // configuration draws its own secret, so the first one's record is taken
  // for it as well.
  emptyConfiguration(second);
  const Answer& next = job(second);
  ASSERT_FALSE(on([&] { return next.failed; })) << on([&] { return next.error; });
  EXPECT_EQ(on([&] { return next.object->getIdentity(); }), "Computer~" + candidates[3]);
  const std::string other = secretOf(second);
  EXPECT_TRUE(std::regex_match(other, cSecretForm)) << other;
  EXPECT_NE(other, secret);
  entries = stored();
  EXPECT_EQ(entries["Computer~" + candidates[3]].lockCode, other);
  EXPECT_EQ(entries["Computer~" + candidates[2]].lockCode, secret);
}

TEST_F(ComputerFactoryEndToEnd, TheSecondClientFindsTheRecordAndItsSignedOnUserDropsWhenItsConnectionIsCut)
{
  emptyConfiguration(first);
  const Answer& made = job(first);
  ASSERT_FALSE(on([&] { return made.failed; })) << on([&] { return made.error; });
  ASSERT_EQ(on([&] { return made.object->getIdentity(); }), "Computer~desk");
  const std::string secret = secretOf(first);
  const std::size_t before = stored().size();

  // The machine's second process reads the same name and secret.
  onOwner([&] { second.config->setComputerIdentity(ComputerIdentity("desk"), secret); });
  const Answer& found = job(second);
  ASSERT_FALSE(on([&] { return found.failed; })) << on([&] { return found.error; });
  EXPECT_EQ(on([&] { return found.object->getIdentity(); }), "Computer~desk");
  EXPECT_EQ(stored().size(), before) << "the second client created a record";
  EXPECT_EQ(nameOf(second), "desk");
  EXPECT_EQ(secretOf(second), secret);

  const SmartPtr<Computer> mine = heldAs<Computer>(made);
  const SmartPtr<Computer> theirs = heldAs<Computer>(found);
  ASSERT_TRUE(mine && theirs);
  SmartPtr<LoggedOnUser> myUser, theirUser;
  onOwner([&] {
    myUser = first.facade->createDistributed<LoggedOnUser>(ComputerIdentity("desk"));
    theirUser = second.facade->createDistributed<LoggedOnUser>(ComputerIdentity("desk"));
  });
  ASSERT_TRUE(myUser && theirUser);
  onOwner([&] {
    held.push_back(SmartPtr<DomainObject>(myUser.get()));
    held.push_back(SmartPtr<DomainObject>(theirUser.get()));
    mine->signOn(myUser);
    theirs->signOn(theirUser);
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return mine->allUserDescriptions().size(); }) == 2u; }));
  ASSERT_TRUE(waitFor([&] { return on([&] { return theirs->allUserDescriptions().size(); }) == 2u; }));

  const std::string home = on([&] { return second.stack.rpc->home(); });
  ASSERT_TRUE(command(R"({"cmd":"rpc.cut","name":")" + home + R"("})"));
  EXPECT_TRUE(waitFor([&] { return on([&] { return mine->allUserDescriptions().size(); }) == 1u; }));
  EXPECT_EQ(on([&] { return mine->allUsersIdentities(); }), std::deque<Identity>{on([&] { return myUser->userIdentity(); })});
  EXPECT_EQ(stored()["Computer~desk"].lockCode, secret) << "the record itself stays";
  onOwner([&] {
    myUser.reset();
    theirUser.reset();
  });
}

// The secret travels as the lock code of every lookup and creation; the
// link's answers here include a failed lookup and a creation answer that
// carries the secret and cannot be read.
TEST_F(ComputerFactoryEndToEnd, TheSecretAppearsInNoLogLineOfARunOverTheLink)
{
  norvale::testing::LogCapture log;
  seedTaken("desk", "other-00000");
  emptyConfiguration(first);
  ASSERT_TRUE(command(
      R"({"cmd":"rpc.fault","member":"kvs::subscribe_w_lockCode","kind":"error","code":"sl_ConnectionClosed","count":1})"));
  const Answer& broken = job(first);
  EXPECT_EQ(on([&] { return broken.error; }), hx::sl_ConnectionClosed);
  const std::string secret = secretOf(first);
  ASSERT_TRUE(std::regex_match(secret, cSecretForm)) << secret;

  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"kvs::combine_and_rm_w_lockCode","kind":"result",)"
                      R"("result":{"lockCode":")" + secret + R"("},"count":1})"));
  // The creation so answered made no record: the same attempt draws the
  // next name, which the store takes.
  const Answer& made = job(first);
  ASSERT_FALSE(on([&] { return made.failed; })) << on([&] { return made.error; });
  const std::string key = on([&] { return made.object->getIdentity(); });
  const std::vector<std::string> candidates = application::testing::candidatesAfter("desk", MachineOs::cMac, 2);
  EXPECT_EQ(stored().count("Computer~" + candidates[0]), 0u);
  EXPECT_EQ(key, "Computer~" + candidates[1]);
  EXPECT_EQ(stored()[key].lockCode, secret);
  EXPECT_EQ(secretOf(first), secret);

  EXPECT_EQ(log.linesWith("stop retryAproveComputerName due to: ").size(), 1u);
  EXPECT_EQ(log.linesWith("could not decode the ").size(), 1u);
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
}

}  // namespace
