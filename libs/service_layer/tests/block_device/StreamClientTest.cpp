// The client end: ranges cut into blocks, collected and trimmed; the end of
// reads by errors and closes; refusals; progress; its own end.
#include "support/StreamTesting.h"

#include <gtest/gtest.h>

namespace {

using namespace service::block_device;
using namespace service::block_device::testing;
using Client = BlockDeviceStreamClient;

std::string finished(Client& client, std::uint32_t id, hx::ErrorID* result = nullptr)
{
  const auto got = client.getFinishedReadRequest(static_cast<int>(id));
  if (result != nullptr) *result = got.second;
  return got.first != nullptr ? textOf(*got.first) : "<none>";
}

TEST(StreamClient, ARangeAsksForItsBlocksAndYieldsItsBytes)
{
  struct Case {
    std::uint32_t offset, length;
    std::vector<unsigned> blocks;
  };
  for (const Case& c : {Case{70000, 10, {1}}, Case{0, 65536, {0}}, Case{65535, 2, {0, 1}}}) {
    StreamRig rig;
    SmartPtr<CountingClient> reader = rig.readingSlave();
    rig.server->mReadBlocks.clear();
    const std::uint32_t id = reader->read(c.offset, c.length);
    ASSERT_NE(id, Client::cRefused);
    EXPECT_EQ(rig.server->mReadBlocks, c.blocks) << c.offset;
    hx::ErrorID result = hx::sl_WrongState;
    EXPECT_EQ(finished(*reader, id, &result), rig.device->mContent.substr(c.offset, c.length)) << c.offset;
    EXPECT_EQ(result, hx::NoError);
  }
}

TEST(StreamClient, AReadPastTheEndYieldsWhatTheStreamHolds)
{
  StreamRig rig(patternBytes(100000));
  SmartPtr<CountingClient> reader = rig.readingSlave();
  const std::uint32_t id = reader->read(0, 131072);
  hx::ErrorID result = hx::sl_WrongState;
  EXPECT_EQ(finished(*reader, id, &result), rig.device->mContent);
  EXPECT_EQ(result, hx::NoError);
  EXPECT_EQ(reader->getRequestProgress(static_cast<int>(id)), std::make_pair(100000u, 100000u));
  reader->removeFinishedReadRequest(static_cast<int>(id));
  EXPECT_EQ(reader->getFinishedReadRequest(static_cast<int>(id)).second, hx::hx_FileDoesNotExists);
}

TEST(StreamClient, FirstPiecesReplaceAndLastPiecesCompleteABlock)
{
  StreamRig rig;
  SmartPtr<CountingClient> reader = rig.readingSlave();
  rig.server->mHoldReads = true;
  const std::uint32_t id = reader->read(0, 8);
  const int wireId = rig.server->mHeldReads.at(0).id;
  const auto piece = [](const std::string& s) { return hx::mem::MemoryAtomList(s.data(), s.size()); };
  rig.server->emitRead(wireId, 0, piece("stale"), false, 1);
  rig.server->emitRead(wireId, 0, piece("ABCD"), false, 1);
  EXPECT_EQ(reader->getFinishedReadRequest(static_cast<int>(id)).first, nullptr);
  rig.server->emitRead(wireId, 0, piece("EFGH"), false, 2);
  EXPECT_EQ(finished(*reader, id), "ABCDEFGH");
}

TEST(StreamClient, PiecesOfOneBlockAssembleAcrossCompressionKinds)
{
  StreamRig rig;
  SmartPtr<CountingClient> reader = rig.readingSlave();
  rig.server->mHoldReads = true;
  const std::uint32_t id = reader->read(1, 6);
  const int wireId = rig.server->mHeldReads.at(0).id;
  // The stored block keeps the kind of its first piece: one compressed
  // stream, sent in two pieces.
  const hx::mem::MemoryAtomList whole = deflated("0123456789");
  std::string bytes = textOf(whole);
  const std::string head = bytes.substr(0, bytes.size() / 2);
  const std::string tail = bytes.substr(bytes.size() / 2);
  rig.server->emitRead(wireId, 0, hx::mem::MemoryAtomList(head.data(), head.size()), true, 1);
  EXPECT_EQ(finished(*reader, id), "<none>");
  rig.server->emitRead(wireId, 0, hx::mem::MemoryAtomList(tail.data(), tail.size()), true, 2);
  EXPECT_EQ(finished(*reader, id), "123456");
}

TEST(StreamClient, ASuccessfulCloseEndsEarlierReadsOnly)
{
  StreamRig rig;
  SmartPtr<CountingClient> reader = rig.readingSlave();
  rig.server->mHoldReads = true;
  rig.server->mHoldCloses = true;
  const std::uint32_t before = reader->read(0, 10);
  reader->close();
  ASSERT_EQ(rig.server->mHeldCloses.size(), 1u);
  const int closeWireId = rig.server->mHeldCloses[0];
  ASSERT_NE(reader->open(StreamMode::READ), Client::cRefused);
  const std::uint32_t after = reader->read(0, 10);
  ASSERT_NE(after, Client::cRefused);
  rig.server->emitResult(closeWireId, "close", hx::NoError);
  hx::ErrorID result = hx::NoError;
  EXPECT_EQ(finished(*reader, before, &result), "");
  EXPECT_EQ(result, hx::sl_ConnectionClosed);
  EXPECT_EQ(reader->getFinishedReadRequest(static_cast<int>(after)).first, nullptr);
  EXPECT_EQ(reader->getRequestProgress(static_cast<int>(after)), std::make_pair(0u, 65536u));
}

TEST(StreamClient, AnErrorEndsItsReadOnlyAndTheListenerSeesZeroFirst)
{
  StreamRig rig;
  SmartPtr<CountingClient> reader = rig.readingSlave();
  SmartPtr<Listener> heard = listenTo(*reader);
  rig.server->mHoldReads = true;
  const std::uint32_t failing = reader->read(0, 10);
  const std::uint32_t other = reader->read(70000, 10);
  rig.server->emitError(rig.server->mHeldReads.at(0).id, hx::hx_CouldNotReadFile);
  hx::ErrorID result = hx::NoError;
  EXPECT_EQ(finished(*reader, failing, &result), "");
  EXPECT_EQ(result, hx::hx_CouldNotReadFile);
  EXPECT_EQ(reader->getFinishedReadRequest(static_cast<int>(other)).first, nullptr);
  ASSERT_EQ(heard->seen("error").size(), 1u);
  EXPECT_EQ(heard->seen("error")[0].id, 0);
  EXPECT_EQ(heard->seen("error")[0].code, static_cast<int>(hx::hx_CouldNotReadFile));
}

TEST(StreamClient, ABlockInflatingPastABlockEndsTheReadAsACompressionError)
{
  StreamRig rig;
  SmartPtr<CountingClient> reader = rig.readingSlave();
  rig.server->mHoldReads = true;
  const std::uint32_t id = reader->read(0, 10);
  rig.server->emitRead(rig.server->mHeldReads.at(0).id, 0, deflated(std::string(65537, 'z')), true, 3);
  hx::ErrorID result = hx::NoError;
  EXPECT_EQ(finished(*reader, id, &result), "");
  EXPECT_EQ(result, hx::dl_CompressionError);
}

// A range's blocks are inflated as each completes, while later blocks are
// still on their way, and the range comes out whole; a piece arriving after
// a block completed (repeated, or one that spoils the stream) is judged as
// the assembly at the end always judged it.
TEST(StreamClient, EachBlockOfARangeInflatesWhenItCompletes)
{
  using Pending = Client::PendingReadRequest;
  const std::string content = patternBytes(2 * Client::cChunkSize);
  const std::string first = content.substr(0, Client::cChunkSize);
  const std::string second = content.substr(Client::cChunkSize);
  const hx::mem::MemoryAtomList packedSecond = deflated(second);
  struct Case {
    const char* name;
    bool repeatWhole;   // block 0 again as first and last piece
    bool spoilAfter;    // a further last piece onto complete block 0
    hx::ErrorID result;
  };
  for (const Case& c : {Case{"plain", false, false, hx::NoError}, Case{"repeated", true, false, hx::NoError},
                        Case{"spoilt", false, true, hx::sl_DataContentError}}) {
    Pending read(10, 2 * Client::cChunkSize - 20, 1);
    read.append(0, deflated(first), true, true, true);
    ASSERT_EQ(read.mPlain.count(0), 1u) << c.name;
    EXPECT_EQ(textOf(read.mPlain.at(0)), first) << c.name;
    EXPECT_EQ(read.mBlocksOutstanding, 1) << c.name;
    if (c.repeatWhole) read.append(0, deflated(first), true, true, true);
    if (c.spoilAfter) read.append(0, hx::mem::MemoryAtomList("zz", 2), true, false, true);
    read.append(1, packedSecond, true, true, true);
    EXPECT_EQ(read.mBlocksOutstanding, 0) << c.name;
    hx::mem::MemoryAtomList out;
    hx::ErrorID error = hx::hx_WrongParameter;
    read.move(out, &error);
    EXPECT_EQ(error, c.result) << c.name;
    EXPECT_EQ(textOf(out), c.result == hx::NoError ? content.substr(10, content.size() - 20) : "") << c.name;
    EXPECT_EQ(read.mBlockCache.blocks(), 0u) << c.name;
  }
}

TEST(StreamClient, EveryRefusedCallIssuesNothing)
{
  StreamRig rig;
  SmartPtr<CountingClient> closed = rig.slave();
  EXPECT_EQ(closed->read(0, 10), Client::cRefused);
  EXPECT_EQ(closed->write(0, hx::mem::MemoryAtomList("x", 1), false), Client::cRefused);
  EXPECT_EQ(closed->truncate(1), Client::cRefused);
  EXPECT_EQ(closed->computeHash(1, 2), Client::cRefused);
  EXPECT_EQ(closed->abort(), Client::cRefused);
  EXPECT_EQ(closed->close(), Client::cRefused);
  SmartPtr<CountingClient> open = rig.readingSlave();
  EXPECT_EQ(open->open(StreamMode::READ), Client::cRefused);
  EXPECT_EQ(open->read(0, 0), Client::cRefused);
  // The master has nobody to send through: its open would never be answered.
  EXPECT_EQ(rig.master->open(StreamMode::READ), Client::cRefused);
  EXPECT_EQ(rig.master->read(0, 10), Client::cRefused);
  EXPECT_EQ(rig.server->mOpenRequests, 1);
  EXPECT_TRUE(rig.server->mReadBlocks.empty());
  EXPECT_EQ(rig.server->mCloseRequests, 0);
}

TEST(StreamClient, ModeWordsMapToAccessModes)
{
  EXPECT_EQ(Client::accessModeOf("read"), 1);
  EXPECT_EQ(Client::accessModeOf("write"), 14);
  EXPECT_EQ(Client::accessModeOf("update"), 7);
  EXPECT_EQ(Client::accessModeOf("append"), 6);
  EXPECT_EQ(Client::accessModeOf("Read"), 0);
}

TEST(StreamClient, ProgressOfAPendingAndAFinishedRead)
{
  StreamRig rig;
  SmartPtr<CountingClient> reader = rig.readingSlave();
  rig.server->mHoldReads = true;
  const std::uint32_t id = reader->read(0, 100);
  EXPECT_EQ(reader->getRequestProgress(static_cast<int>(id)), std::make_pair(0u, 65536u));
  rig.server->mHoldReads = false;
  const auto held = rig.server->mHeldReads.at(0);
  rig.server->readBlockRequest(held.id, held.block);
  EXPECT_EQ(reader->getRequestProgress(static_cast<int>(id)), std::make_pair(100u, 100u));
  EXPECT_EQ(reader->getRequestProgress(12345), std::make_pair(0u, 0u));
}

TEST(StreamClient, DestroyingAnOpenClientClosesIt)
{
  StreamRig rig;
  SmartPtr<CountingClient> stays = rig.readingSlave();
  SmartPtr<CountingClient> closedOne = rig.slave();
  rig.slaves.clear();
  closedOne = nullptr;
  EXPECT_EQ(rig.server->mCloseRequests, 0);
  stays = nullptr;
  EXPECT_EQ(rig.server->mCloseRequests, 1);
}

}  // namespace
