// The server's files: save and load through the levels' folders, the
// results of failures, a save that fails midway, names that are no file
// names, listing, the reflected requests on the object's own thread, and
// the hand-over to the service process's shared property.
#include "SharedPropertyTesting.h"

#include "depreciated/messaging/SlotFile.h"
#include "depreciated/messaging/unix/SlotFileStore.h"

#include "FileTesting.h"
#include "support/RpcServerTesting.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <list>
#include <string>
#include <vector>

namespace {

using norvale::testing::entryExists;
using norvale::testing::inTestFolder;
using norvale::testing::readFile;
using norvale::testing::writeFile;
using service::messaging::DataFormat;
using service::messaging::getSharedPropertyMapFilename;
using service::messaging::PersistenceOptions;
using service::messaging::SharedPropertyClientProxy;
using service::messaging::SharedPropertyRMI;
using service::messaging::SharedPropertyServer;
using service::messaging::SlotMap;
using service::messaging::testing::content;
using service::messaging::testing::joinGranted;
using service::messaging::testing::stored;
using service::messaging::testing::TestServer;
using sl::testing::CapturePeer;
using sl::testing::eventually;

// Every level in a folder of the test's own.
struct Levels : ::testing::Test {
  const service::messaging::testing::SharedFolderOption option;
  const std::string shared = option.folder();
};

// The entries of a folder (none when it is missing).
std::vector<std::string> entries(const std::string& folder)
{
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir))
    if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
  ::closedir(dir);
  return names;
}

struct Served : Levels {
  TestServer s{"S"};
  CapturePeer peer;
  SmartPtr<SharedPropertyServer> home;
  bool joined = false;
  void SetUp() override
  {
    joined = sl::testing::join(*s.server, peer);
    home = make("props");
  }
  SmartPtr<SharedPropertyServer> make(const std::string& name)
  {
    SmartPtr<SharedPropertyServer> made(new SharedPropertyServer(name));
    s->assignObject(made.get());
    peer.inject("<Msg><Cmd ref=\"" + name + "\" foo=\"SubscribeRequest\"><Val type=\"xs:boolean\" val=\"true\"/></Cmd></Msg>",
                s->getId());
    return made;
  }
  // The result of the one "onIoResponse" the peer got for the request.
  hx::ErrorID request(const std::string& object, const std::string& body)
  {
    peer.clear();
    peer.inject("<Msg><Cmd ref=\"" + object + "\" " + body + "</Cmd></Msg>", s->getId());
    const auto answers = peer.with("foo=\"onIoResponse\"");
    if (answers.size() != 1) return hx::sl_GeneralException;
    const std::string& xml = answers[0].xml;
    const std::size_t second = xml.find("val=\"", xml.find("val=\"") + 5) + 5;
    return static_cast<hx::ErrorID>(std::stoi(xml.substr(second, xml.find('"', second) - second)));
  }
  static std::string save(unsigned level)
  {
    return "foo=\"saveRequest\"><Val type=\"xs:int\" val=\"9\"/><Val type=\"xs:int\" val=\"" + std::to_string(level) +
           "\"/>";
  }
  static std::string load(unsigned level, bool merge)
  {
    return "foo=\"loadRequest\"><Val type=\"xs:int\" val=\"9\"/><Val type=\"xs:int\" val=\"" + std::to_string(level) +
           "\"/><Val type=\"xs:boolean\" val=\"" + (merge ? "true" : "false") + "\"/>";
  }
  static std::string remove(unsigned level)
  {
    return "foo=\"removeRequest\"><Val type=\"xs:int\" val=\"9\"/><Val type=\"xs:int\" val=\"" +
           std::to_string(level) + "\"/>";
  }
};

TEST_F(Served, SlotsGoToTheFileOfTheirLevelAndComeBack)
{
  ASSERT_TRUE(joined);
  home->setSlot("title", std::string("x² & y"));
  SlotMap bin;
  bin["blob"] = content(DataFormat::USER_DEFINED, "");
  bin["blob"].second.second.push_back("\0\1\2", 3);
  home->insertSlots(bin);
  for (const PersistenceOptions level :
       {service::messaging::USER, service::messaging::GLOBAL, service::messaging::SHARED}) {
    const std::string path = getSharedPropertyMapFilename("props", level);
    EXPECT_EQ(request("props", save(level)), hx::NoError) << level;
    ASSERT_TRUE(entryExists(path)) << path;
    SlotMap fromFile;
    const std::string text = readFile(path);
    ASSERT_EQ(service::messaging::SlotFile::read(text.data(), text.size(), fromFile), hx::NoError);
    EXPECT_EQ(fromFile.size(), 2u);
  }
  // Nothing but the file is left in the folder.
  EXPECT_EQ(entries(shared), std::vector<std::string>{"props"});

  home->clearSlots();
  home->setSlot("other", std::string("kept"));
  EXPECT_EQ(request("props", load(service::messaging::SHARED, true)), hx::NoError);
  EXPECT_EQ(home->getSlotAsString("other"), stored("kept"));
  // The text comes back without its zero byte.
  EXPECT_EQ(home->getSlotAsString("title"), "x² & y");
  EXPECT_EQ(home->getSlotAsString("blob"), "");
  hx::mem::MemoryAtomList text;
  hx::mem::MemoryAtomList binary;
  EXPECT_EQ(home->getSlot("blob", text, binary), DataFormat::USER_DEFINED);
  std::string bytes;
  binary.peek(bytes);
  EXPECT_EQ(bytes, std::string("\0\1\2", 3));
  EXPECT_EQ(peer.with("OnSetSlotsEvent").size(), 1u);

  EXPECT_EQ(request("props", load(service::messaging::USER, false)), hx::NoError);
  EXPECT_FALSE(home->hasSlot("other"));
  EXPECT_TRUE(home->hasSlot("title"));

  // An "empty" or unknown type removes the slot it names.
  writeFile(getSharedPropertyMapFilename("props", service::messaging::SHARED),
            "<SharedPropertyMap><title type=\"empty\"/><blob type=\"binary\"><text>x</text></blob>"
            "<added type=\"string\"><text>y</text></added></SharedPropertyMap>");
  EXPECT_EQ(request("props", load(service::messaging::SHARED, true)), hx::NoError);
  EXPECT_FALSE(home->hasSlot("title"));
  EXPECT_FALSE(home->hasSlot("blob"));
  EXPECT_EQ(home->getSlotAsString("added"), "y");
}

TEST_F(Served, AMissingFileClearsOnlyWithoutMerging)
{
  ASSERT_TRUE(joined);
  home->setSlot("a", std::string("1"));
  EXPECT_EQ(request("props", load(service::messaging::SHARED, true)), hx::hx_CouldNotOpenFile);
  EXPECT_TRUE(home->hasSlot("a"));
  EXPECT_TRUE(peer.with("OnClearEvent").empty());
  EXPECT_EQ(request("props", load(service::messaging::SHARED, false)), hx::hx_CouldNotOpenFile);
  EXPECT_FALSE(home->hasSlot("a"));
  EXPECT_EQ(peer.with("OnClearEvent").size(), 1u);
  // A file that is no slot file clears as well.
  writeFile(getSharedPropertyMapFilename("props", service::messaging::SHARED), "<Other/>");
  home->setSlot("b", std::string("2"));
  EXPECT_EQ(request("props", load(service::messaging::SHARED, false)), hx::hx_WrongParameter);
  EXPECT_FALSE(home->hasSlot("b"));
}

TEST_F(Served, RemovingAMissingFileFailsAndRemovingLeavesTheSlots)
{
  ASSERT_TRUE(joined);
  EXPECT_EQ(request("props", remove(service::messaging::SHARED)), hx::hx_CouldNotWriteFile);
  home->setSlot("a", std::string("1"));
  ASSERT_EQ(request("props", save(service::messaging::SHARED)), hx::NoError);
  EXPECT_EQ(request("props", remove(service::messaging::SHARED)), hx::NoError);
  EXPECT_FALSE(entryExists(getSharedPropertyMapFilename("props", service::messaging::SHARED)));
  EXPECT_TRUE(home->hasSlot("a"));
}

TEST_F(Served, AFolderThatCannotBeMadeIsReported)
{
  ASSERT_TRUE(joined);
  writeFile(shared, "a file where the folder should be");
  EXPECT_EQ(request("props", save(service::messaging::SHARED)), hx::hx_CouldNotOpenDirectory);
}

// Writes the first ten bytes of a file, then fails.
class BrokenStore : public service::messaging::SlotFileStore {
protected:
  bool writeAll(int fd, const std::string& bytes) override
  {
    SlotFileStore::writeAll(fd, bytes.substr(0, 10));
    return false;
  }
};

TEST_F(Served, ASaveThatFailsMidwayKeepsThePreviousFile)
{
  ASSERT_TRUE(joined);
  home->setSlot("a", std::string("old"));
  ASSERT_EQ(request("props", save(service::messaging::SHARED)), hx::NoError);
  const std::string path = getSharedPropertyMapFilename("props", service::messaging::SHARED);
  const std::string before = readFile(path);
  home->setSlot("a", std::string("new"));
  BrokenStore broken;
  auto* previous = service::messaging::slotFileStore().replace(&broken);
  const hx::ErrorID result = request("props", save(service::messaging::SHARED));
  service::messaging::slotFileStore().replace(previous);
  EXPECT_EQ(result, hx::hx_CouldNotWriteFile);
  EXPECT_EQ(readFile(path), before);
  EXPECT_EQ(entries(shared), std::vector<std::string>{"props"});
}

TEST_F(Served, ANameThatIsNoPlainFileNameTouchesNoFile)
{
  ASSERT_TRUE(joined);
  // A victim where "../x" would lead from the shared folder.
  const std::string victim = inTestFolder("x");
  writeFile(victim, "victim");
  SmartPtr<SharedPropertyServer> bad(new SharedPropertyServer(std::string("bad")));
  bad->setSlot("a", std::string("1"));
  for (const std::string name : {std::string("../x"), std::string(""), std::string("a/b"), std::string(".."),
                                 std::string("."), std::string("x\0y", 3)}) {
    // Whatever name the naming of the object left.
    bad->mInstanceName = name;
    for (const auto& [what, call] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"save", [&] { bad->saveFile(-2, 1, service::messaging::SHARED); }},
             {"load", [&] { bad->loadFile(-2, 1, service::messaging::SHARED, false); }},
             {"remove", [&] { bad->removeFile(-2, 1, service::messaging::SHARED); }}}) {
      call();
      EXPECT_EQ(bad->getLastIoResult(), hx::hx_WrongParameter) << name << " " << what;
    }
  }
  EXPECT_TRUE(bad->hasSlot("a"));
  EXPECT_EQ(readFile(victim), "victim");
  EXPECT_TRUE(entries(shared).empty());
}

TEST_F(Served, TheListingMatchesTheWildcard)
{
  ASSERT_TRUE(joined);
  for (const char* name : {"rec-1", "rec-22", "other"}) make(name)->saveFile(-2, 1, service::messaging::SHARED);
  std::list<std::string> names{"stale"};
  ASSERT_EQ(SharedPropertyServer::getListing(names, "rec-?", service::messaging::SHARED), hx::NoError);
  EXPECT_EQ(names, std::list<std::string>{"rec-1"});
  ASSERT_EQ(SharedPropertyServer::appendListing(names, "*r", service::messaging::SHARED), hx::NoError);
  EXPECT_EQ(names, (std::list<std::string>{"rec-1", "other"}));
  EXPECT_NE(SharedPropertyServer::appendListing(names, "*", service::messaging::GLOBAL), hx::NoError);
  EXPECT_EQ(names.size(), 2u);
}

TEST_F(Levels, WithoutHomeTheUserLevelIsTheSharedFolder)
{
  SmartPtr<SharedPropertyServer> home(new SharedPropertyServer(std::string("props")));
  home->setSlot("a", std::string("1"));
  const std::string saved = std::getenv("HOME");
  ::unsetenv("HOME");
  home->saveFile(-2, 1, service::messaging::USER);
  ::setenv("HOME", saved.c_str(), 1);
  EXPECT_EQ(home->getLastIoResult(), hx::NoError);
  EXPECT_TRUE(entryExists(shared + "/props"));
}

TEST_F(Levels, TheReflectedRequestsRunTheFileWorkOnTheObjectsThread)
{
  sl::testing::ServerOnThread server("files");
  CapturePeer peer;
  ASSERT_TRUE(sl::testing::join(*server.get(), peer));
  // Owned by the server's thread.
  SmartPtr<SharedPropertyServer> home(new SharedPropertyServer(std::string("props")));
  home->moveToThread(server.thread().getHandle());
  server->assignObject(home.get());
  home->setSlot("a", std::string("1"));
  const std::string path = getSharedPropertyMapFilename("props", service::messaging::SHARED);
  hx::testsupport::Gate release;
  ASSERT_TRUE(hx::testsupport::holdUntilOpened(server.thread(), release));
  // A local call from this thread is posted too.
  home->save(-2, 1, service::messaging::SHARED, true);
  EXPECT_FALSE(entryExists(path));
  release.open();
  EXPECT_TRUE(eventually([&] { return entryExists(path); }));

  peer.inject("<Msg><Cmd ref=\"props\" foo=\"removeRequest\"><Val type=\"xs:int\" val=\"5\"/><Val type=\"xs:int\" "
              "val=\"2\"/></Cmd></Msg>",
              server->getId());
  ASSERT_TRUE(eventually([&] { return !peer.with("foo=\"onIoResponse\"").empty(); }));
  EXPECT_FALSE(entryExists(path));
  EXPECT_NE(peer.with("foo=\"onIoResponse\"")[0].xml.find("val=\"5\""), std::string::npos);
}

TEST_F(Levels, AScheduledSaveReachesTheServiceOnceItsChannelIsConnected)
{
  TestServer here("H");
  TestServer service("svc", false, "tiremService 1_5");
  SmartPtr<SharedPropertyServer> local(new SharedPropertyServer(std::string("props")));
  here->assignObject(local.get());
  SmartPtr<SharedPropertyServer> remote(new SharedPropertyServer(std::string("props")));
  service->assignObject(remote.get());
  local->setSlot("a", std::string("1"));
  local->scheduleSaveOperation(service::messaging::SHARED);
  // Changes after the scheduling are not in the snapshot.
  local->setSlot("late", std::string("2"));
  EXPECT_FALSE(local->isServiceConnected());
  local->processScheduledOperation();
  EXPECT_EQ(local->getScheduledOperation(), 1);

  ASSERT_TRUE(joinGranted(*here.server, *service.server));
  ASSERT_TRUE(eventually([&] { return local->getScheduledOperation() == 0; }));
  EXPECT_TRUE(local->isServiceConnected());
  ASSERT_TRUE(local->getServiceProxy());
  EXPECT_EQ(remote->getSlotAsString("a"), stored("1"));
  EXPECT_FALSE(remote->hasSlot("late"));
  EXPECT_TRUE(eventually([&] { return remote->getSlotAsString("a") == stored("1") &&
                                      entryExists(shared + "/props"); }));

  // A removal waits for the next route change.
  local->scheduleDeleteOperation(service::messaging::SHARED);
  EXPECT_EQ(local->getScheduledOperation(), 2);
  local->processScheduledOperation();
  EXPECT_EQ(local->getScheduledOperation(), 0);
  EXPECT_TRUE(eventually([&] { return !entryExists(shared + "/props"); }));
}

}  // namespace
