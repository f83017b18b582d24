// The bitmap content's relay to its own subscribers: the management arrays,
// membership, pass-through, the shared and individual streams, covered
// blocks, budgets and credits; and, with real bitmap contents subscribed
// over the channel multiplexer (once over the loopback binary channel),
// that every subscriber ends with the source's picture.
#include "BmpRelayRig.h"

#include "LogCapture.h"
#include "bitmap_compression/ScreenLikeFrame.h"
#include "BmpLoopbackContents.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace service::bmp_processing;
using norvale::testing::LogCapture;
using service::testing::BmpContent;
using service::testing::copyOf;
using service::testing::paintVideo;
using service::testing::Bookkeeping;
using service::testing::feed;
using service::testing::RegionMessage;
using service::testing::RelayRig;
using service::testing::showsPicture;
using service::testing::TileSender;
using sl::testing::eventually;

// 18 × 18 tiles: six block columns and six block rows.
constexpr int kRelayedW = 288, kRelayedH = 288;

hx::BitmapPtr textFrame(int width = kRelayedW, int height = kRelayedH)
{
  hx::BitmapPtr b(new hx::Bitmap(width, height, false, 0x00ffffffu));
  for (int line = 4; line < height - 12; line += 14)
    for (int x = 6; x < width - 6; x += 5)
      if ((x * 7 + line) % 11 != 0) b->FillRect(hx::Rect(x, line, x + 2, line + 9 - (x % 4)), 0x00181818u);
  return b;
}

// Changes the pixels of the area (pixels) so that its tiles are sent again.
void scribble(hx::Bitmap& frame, const hx::Rect& area, int n)
{
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if ((x + y + n) % 7 == 0) frame.row(y)[x] = 0x00203040u + static_cast<std::uint32_t>(n);
}

bool in(const hx::StatBitArray& rows, int channel, int row) { return rows.test(unsigned(channel), unsigned(row)); }

std::uint32_t messageSize(const RegionMessage& m) { return m.paletteMap.size() + m.dctMap.size() + m.payload.size(); }

// Feeds the message; returns what its region event (not the palette update
// before it) added to the forwarded bytes.
std::uint32_t forwardedBy(BmpContent& content, const Bookkeeping& books, RegionMessage m)
{
  if (m.paletteUpdate) content.OnUpdatePaletteEvent(*m.paletteUpdate);
  m.paletteUpdate.reset();
  const std::uint32_t before = books.control->mBytesSentUnchanged;
  feed(content, m);
  return books.control->mBytesSentUnchanged - before;
}

unsigned pendingTiles(const BmpContent& content, int group)
{
  return content.mTilePending[0][group].sumSetPositions() + content.mTilePending[1][group].sumSetPositions();
}

TEST(BmpContentRelay, AdjustingWithTheCurrentGridAddsOneBlockColumnAndRowAndKeepsEveryBit)
{
  BmpContent content;
  Bookkeeping books(content, 40);
  books.add(3, 0);
  books.add(7, 4);
  TileSender sender;
  feed(content, sender.encode(*textFrame(), hx::Rect(0, 0, kRelayedW, kRelayedH)));
  // Six blocks each way are needed; one spare row and column come with them.
  ASSERT_EQ(content.mBlockSize, hx::Point(7, 7));
  EXPECT_EQ(content.mClientColumns, 64u);
  const hx::StatBitArray contentBefore = content.mBlockContent[0];
  content.mTilePending[1][2].Set(20u, 19u);
  content.mBlockPending[0][3].Set(6u, 6u);
  content.SwitchSyncToAsync(2, 3, 0, books.set({3}));
  ASSERT_TRUE(in(content.mAsyncRows, 3, 2));

  content.AdjustManagmentStructs(content.mBlockSize, 40);
  EXPECT_EQ(content.mBlockSize, hx::Point(8, 8));
  EXPECT_EQ(content.mColumns.size(), 8u);
  for (const auto& row : content.mColumns) {
    EXPECT_EQ(row.paletteClients.size(), 9u);
    EXPECT_EQ(row.dctClients.size(), 9u);
  }
  EXPECT_EQ(content.mTilePending[0][0].size(), hx::Point(24, 24));
  EXPECT_EQ(content.mBlockPending[1][3].size(), hx::Point(8, 8));
  EXPECT_TRUE(content.mTilePending[1][2].test(20u, 19u));
  EXPECT_TRUE(content.mBlockPending[0][3].test(6u, 6u));
  EXPECT_TRUE(in(content.mAsyncRows, 3, 2));
  EXPECT_FALSE(in(content.mSyncRows, 3, 2));
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(content.mBlockContent[0].test(x, y), contentBefore.test(x, y)) << x << "," << y;
  // The new row: synchronous for everyone outside group 4.
  EXPECT_TRUE(in(content.mSyncRows, 3, 7));
  EXPECT_FALSE(in(content.mAsyncRows, 3, 7));
  EXPECT_TRUE(in(content.mAsyncRows, 7, 7));
  EXPECT_FALSE(in(content.mSyncRows, 7, 7));

  // A block point one short of the grid with the same columns changes nothing.
  content.AdjustManagmentStructs(content.mBlockSize - hx::Point(1, 1), 40);
  EXPECT_EQ(content.mBlockSize, hx::Point(8, 8));
  // More subscribers widen the columns to the next multiple of 32.
  content.AdjustManagmentStructs(hx::Point(0, 0), 65);
  EXPECT_EQ(content.mClientColumns, 96u);
  EXPECT_EQ(content.mSyncRows.width(), 96);
  EXPECT_TRUE(in(content.mAsyncRows, 3, 2));
}

TEST(BmpContentRelay, ANewSubscriberIsAsynchronousWhereContentIsAndSynchronousElsewhere)
{
  BmpContent content;
  Bookkeeping books(content, 32);
  books.place(hx::Rect(0, 0, kRelayedW, kRelayedH));
  books.add(1, 0);
  TileSender sender;
  // Content in block rows 0 and 1; the window reaches into row 3.
  feed(content, sender.encode(*textFrame(), hx::Rect(0, 0, kRelayedW, 96)));
  content.AdjustManagmentStructs(hx::Point(5, 3), 32);
  books.add(5, 2, 0);
  for (int r = 0; r < 2; ++r) {
    EXPECT_TRUE(in(content.mAsyncRows, 5, r)) << r;
    EXPECT_FALSE(in(content.mSyncRows, 5, r)) << r;
  }
  for (int r = 2; r < content.mBlockSize.y; ++r) {
    EXPECT_TRUE(in(content.mSyncRows, 5, r)) << r;
    EXPECT_FALSE(in(content.mAsyncRows, 5, r)) << r;
  }
  // No credit was spent on it yet: the content blocks are owed to it.
  books.refill(1 << 30, 0);
  books.add(6, 4, 0);
  // Group 4 has no shared stream: it is asynchronous in the empty rows too.
  for (int r = 2; r < content.mBlockSize.y; ++r) EXPECT_TRUE(in(content.mAsyncRows, 6, r)) << r;
  int owed = 0;
  for (const auto& row : content.mColumns)
    for (const auto& set : row.paletteClients) owed += set.test(6u, 0u) ? 1 : 0;
  EXPECT_EQ(owed, int(content.mBlockContent[0].sumSetPositions()));
  EXPECT_GT(owed, 0);
}

TEST(BmpContentRelay, AMessagePassesThroughOnlyToAGroupWithTheSameSubscribersInEveryRowTheirHistoryAndBudget)
{
  BmpContent content;
  Bookkeeping books(content, 32);
  books.add(1, 0);
  books.add(2, 0);
  books.add(9, 1);
  TileSender sender;
  const hx::BitmapPtr frame = bmp_testing::screenLikeFrame(kRelayedW, kRelayedH);
  const auto& control = *books.control;

  // Everyone is synchronous in every row of a window without content; the
  // sender's fresh stream can go on to anyone.
  RegionMessage first = sender.encode(*frame, frame->GetBounds());
  const std::int32_t budget = control.mSpeedGroups[0].credit;
  const std::uint32_t size = messageSize(first);
  EXPECT_EQ(forwardedBy(content, books, first), 3 * size);
  EXPECT_EQ(control.mSpeedGroups[0].credit, budget - std::int32_t(size));
  EXPECT_EQ(control.mSpeedGroups[0].bytesSent, std::int32_t(size));
  EXPECT_EQ(control.mSpeedGroups[1].bytesSent, std::int32_t(size));
  EXPECT_EQ(control.mSpeedGroups[0].sendCount, 1u);
  EXPECT_EQ(pendingTiles(content, 0) + pendingTiles(content, 1), 0u);

  // The next message of that stream follows the history they all hold.
  hx::BitmapPtr changed = copyOf(*frame);
  scribble(*changed, hx::Rect(0, 0, 96, 96), 1);
  RegionMessage second = sender.encode(*changed, hx::Rect(0, 0, 96, 96));
  EXPECT_EQ(forwardedBy(content, books, second), 3 * messageSize(second));

  // Group 1 without budget: not sent to it, its tiles wait.
  books.setBudget(1, 0);
  scribble(*changed, hx::Rect(0, 0, 96, 96), 2);
  RegionMessage third = sender.encode(*changed, hx::Rect(0, 0, 96, 96));
  EXPECT_EQ(forwardedBy(content, books, third), 2 * messageSize(third));
  EXPECT_GT(pendingTiles(content, 1), 0u);
  EXPECT_EQ(pendingTiles(content, 0), 0u);
  EXPECT_GT(content.mBlockPending[0][1].sumSetPositions() + content.mBlockPending[1][1].sumSetPositions(), 0u);

  // Group 1 missed a message of the stream: with budget again it still
  // cannot take the stream's next one.
  books.setBudget(1, 1 << 20);
  scribble(*changed, hx::Rect(0, 0, 48, 48), 3);
  RegionMessage fourth = sender.encode(*changed, hx::Rect(0, 0, 48, 48));
  EXPECT_EQ(forwardedBy(content, books, fourth), 2 * messageSize(fourth));

  // Subscriber 2 is served individually in block row 1: a message over
  // rows 0 and 1 finds different synchronous subscribers in group 0.
  content.SwitchSyncToAsync(1, 2, 0, books.set({2}));
  sender.reopen(1);
  scribble(*changed, hx::Rect(0, 0, 96, 96), 4);
  RegionMessage spanning = sender.encode(*changed, hx::Rect(0, 0, 96, 96));
  ASSERT_EQ(spanning.position, 0u);
  // Only group 1 (subscriber 9, synchronous in both rows) takes it.
  EXPECT_EQ(forwardedBy(content, books, spanning), messageSize(spanning));
  EXPECT_GT(pendingTiles(content, 0), 0u);
  // And subscriber 2 owes the changed blocks of row 1 individually.
  EXPECT_TRUE(std::next(content.mColumns.begin(), 1)->pending);
}

TEST(BmpContentRelay, AFullyCoveredBlockIsHeldBackFromTheGroupStreamAndAPartlyCoveredOneIsNot)
{
  BmpContent content;
  Bookkeeping books(content, 32);
  books.add(1, 0);
  TileSender sender;
  hx::BitmapPtr frame = textFrame();
  feed(content, sender.encode(*frame, frame->GetBounds()));
  // Window at (0, 0); block (1, 1) fully covered, block (3, 1) only partly.
  books.place(hx::Rect(0, 0, kRelayedW, kRelayedH), {hx::Rect(40, 40, 100, 100), hx::Rect(150, 50, 190, 90)});
  books.setBudget(0, 0);
  scribble(*frame, hx::Rect(0, 48, kRelayedW, 96), 1);
  feed(content, sender.encode(*frame, hx::Rect(0, 48, kRelayedW, 96)));
  const hx::StatBitArray& blocks = content.mBlockPending[0][0];
  EXPECT_FALSE(blocks.test(1u, 1u));
  EXPECT_TRUE(blocks.test(0u, 1u));
  EXPECT_TRUE(blocks.test(3u, 1u));

  // Sent on the group stream, the covered block's tiles stay pending.
  books.setBudget(0, 1 << 20);
  books.flush();
  EXPECT_EQ(content.mBlockPending[0][0].sumSetPositions(), 0u);
  unsigned held = 0, other = 0;
  for (int y = 3; y < 6; ++y)
    for (int x = 0; x < 18; ++x)
      (x >= 3 && x < 6 ? held : other) += content.mTilePending[0][0].test(unsigned(x), unsigned(y)) ? 1 : 0;
  EXPECT_GT(held, 0u);
  EXPECT_EQ(other, 0u);
  // Uncovered, the block is pending for the group again.
  books.place(hx::Rect(0, 0, kRelayedW, kRelayedH));
  EXPECT_TRUE(content.mBlockPending[0][0].test(1u, 1u));
}

struct CoverCase {
  const char* what;
  unsigned alphaOffset;
  bool visible;
  bool adds;
};

TEST(BmpContentRelay, AnOpaqueVisibleWindowAddsItsLargestInnerRectangleToTheCoveredOnes)
{
  const CoverCase cases[] = {
      {"opaque and visible", 0, true, true},
      {"with an alpha offset", 5, true, false},
      {"with an alpha offset whose low byte is 0", 0x100, true, true},
      {"hidden", 0, false, false},
  };
  for (const CoverCase& c : cases) {
    BmpContent content;
    Bookkeeping books(content, 32);
    const hx::Rect before(1000, 1000, 1010, 1010);
    const hx::Rectlist out = books.place(hx::Rect(30, 20, 130, 70), {before}, c.alphaOffset, c.visible);
    if (c.adds) {
      ASSERT_EQ(out.size(), 2u) << c.what;
      EXPECT_EQ(out[1], hx::Rect(30, 20, 130, 70)) << c.what;
    } else {
      EXPECT_EQ(out.size(), 1u) << c.what;
    }
    EXPECT_EQ(out[0], before) << c.what;
  }
}

TEST(BmpContentRelay, AGroupWithoutBudgetWaitsAndItsPassResumesAtTheSavedRow)
{
  BmpContent content;
  Bookkeeping books(content, 32);
  books.add(1, 0);
  TileSender sender;
  hx::BitmapPtr frame = textFrame();
  books.setBudget(0, 0);
  feed(content, sender.encode(*frame, frame->GetBounds()));
  for (int r = 0; r < 6; ++r) ASSERT_GT(content.mBlockPending[0][0].rowCount(r), 0) << r;
  const auto& group = books.control->mSpeedGroups[0];
  const std::uint32_t sentBefore = books.control->mBytesSentTranscoded;

  // Budget for one row: it is spent on row 0, and the pass stops before row 1.
  books.setBudget(0, 1);
  books.flush();
  EXPECT_EQ(content.mBlockPending[0][0].rowCount(0), 0);
  EXPECT_GT(content.mBlockPending[0][0].rowCount(1), 0);
  EXPECT_EQ(content.mGroupStartRow[0], 1);
  EXPECT_LT(group.credit, 1);
  EXPECT_EQ(group.sendCount, 1u);
  // Still below 1: nothing is sent and the row is kept.
  books.flush();
  EXPECT_EQ(group.sendCount, 1u);
  EXPECT_EQ(content.mGroupStartRow[0], 1);
  books.setBudget(0, 1);
  books.flush();
  EXPECT_EQ(content.mBlockPending[0][0].rowCount(1), 0);
  EXPECT_GT(content.mBlockPending[0][0].rowCount(2), 0);
  EXPECT_EQ(content.mGroupStartRow[0], 2);
  EXPECT_EQ(group.sendCount, 2u);
  // One recipient: what the group sent is what was sent.
  EXPECT_EQ(books.control->mBytesSentTranscoded - sentBefore, std::uint32_t(group.bytesSent));
}

TEST(BmpContentRelay, WithoutCreditNoIndividualSendIsMadeAndThePassResumesAtTheSavedRow)
{
  BmpContent content;
  Bookkeeping books(content, 32);
  books.place(hx::Rect(0, 0, kRelayedW, kRelayedH));
  TileSender sender;
  hx::BitmapPtr frame = textFrame();
  feed(content, sender.encode(*frame, frame->GetBounds()));
  books.add(4, 0, 0);
  books.add(6, 0, 0);
  const auto& control = *books.control;
  // Only the current palette went to them.
  const std::uint32_t palettes = control.mBytesSentTranscoded;
  books.flush();
  EXPECT_EQ(control.mBytesSentTranscoded, palettes);
  EXPECT_TRUE(in(content.mAsyncRows, 4, 0));

  // Credit for one row each: both are served in row 0 and the pass saves row 1.
  books.refill(1 << 30, 1);
  books.flush();
  EXPECT_GT(control.mBytesSentTranscoded, palettes);
  EXPECT_EQ(content.mAsyncStartRow, 1);
  EXPECT_TRUE(in(content.mSyncRows, 4, 0));
  EXPECT_TRUE(in(content.mAsyncRows, 4, 1));
  EXPECT_EQ(control.mReadyClients.sumSetPositions(), 0u);
  EXPECT_LT(control.descriptor(4)->credit, 1);
  EXPECT_EQ(control.descriptor(4)->bytesSent, control.descriptor(6)->bytesSent);
  EXPECT_FALSE(content.mColumns.front().pending);

  const std::uint32_t sent = control.mBytesSentTranscoded;
  books.flush();
  EXPECT_EQ(control.mBytesSentTranscoded, sent);
  EXPECT_EQ(content.mAsyncStartRow, 1);

  // Only subscriber 4 gets credit: row 1 is sent to it; 6 is still owed
  // the row, which stays pending.
  {
    hx::threading::WriteHold hold(content);
    books.control->descriptor(4)->credit = 1 << 30;
    books.control->mReadyClients.Set(4u, 0u);
  }
  books.flush();
  auto row1 = std::next(content.mColumns.begin(), 1);
  EXPECT_TRUE(in(content.mSyncRows, 4, 1));
  EXPECT_TRUE(in(content.mAsyncRows, 6, 1));
  EXPECT_TRUE(row1->pending);
  books.refill(1 << 30, 1 << 30);
  books.flush();
  EXPECT_FALSE(row1->pending);
  for (int r = 0; r < 6; ++r) EXPECT_TRUE(in(content.mSyncRows, 6, r)) << r;
}

TEST(BmpContentRelay, AnIndividualPassFromASavedRowGoesOnFromTheTopAfterTheLastRow)
{
  BmpContent content;
  Bookkeeping books(content, 32);
  books.place(hx::Rect(0, 0, kRelayedW, kRelayedH));
  TileSender sender;
  hx::BitmapPtr frame = textFrame();
  feed(content, sender.encode(*frame, frame->GetBounds()));
  books.add(4, 0, 0);
  books.flush();
  ASSERT_EQ(content.mBlockSize.y, 7);
  for (int r = 0; r < 6; ++r) ASSERT_TRUE(in(content.mAsyncRows, 4, r)) << r;
  {
    hx::threading::WriteHold hold(content);
    content.mAsyncStartRow = 4;
    books.control->descriptor(4)->credit = 1;
    books.control->mReadyClients.Set(4u, 0u);
  }
  // Credit for one row: the pass starts at the saved row and saves the next.
  books.flush();
  EXPECT_EQ(content.mAsyncStartRow, 5);
  for (int r = 0; r < 6; ++r) EXPECT_EQ(in(content.mSyncRows, 4, r), r == 4) << r;
  EXPECT_TRUE(std::next(content.mColumns.begin(), 0)->pending);
  EXPECT_FALSE(std::next(content.mColumns.begin(), 4)->pending);

  // Full credit: rows 5 and 6, then 0 to 3 from the top.
  books.refill(1 << 30, 1 << 30);
  books.flush();
  for (int r = 0; r < 6; ++r) EXPECT_TRUE(in(content.mSyncRows, 4, r)) << r;
  for (const auto& row : content.mColumns) EXPECT_FALSE(row.pending);
}

TEST(BmpContentRelay, RemovedSubscribersLeaveEveryRowColumnSetAndStreamHistory)
{
  BmpContent content;
  Bookkeeping books(content, 32);
  books.place(hx::Rect(0, 0, kRelayedW, kRelayedH));
  TileSender sender;
  hx::BitmapPtr frame = textFrame();
  books.add(2, 0);
  feed(content, sender.encode(*frame, frame->GetBounds()));
  books.add(3, 4, 0);
  books.add(5, 1);
  books.setBudget(0, 0);
  scribble(*frame, frame->GetBounds(), 1);
  feed(content, sender.encode(*frame, frame->GetBounds()));
  books.setBudget(0, 1 << 20);
  books.flush();
  ASSERT_TRUE(content.mCompressors.mCompressors[1].connectedPeers.test(2u, 0u));
  content.SwitchSyncToAsync(0, content.mBlockSize.y, 1, books.set({5}));

  for (int channel : {2, 3, 5}) books.remove(channel);
  EXPECT_EQ(content.mSyncRows.sumSetPositions(), 0u);
  EXPECT_EQ(content.mAsyncRows.sumSetPositions(), 0u);
  for (const auto& row : content.mColumns)
    for (const auto* sets : {&row.paletteClients, &row.dctClients})
      for (const auto& set : *sets) EXPECT_EQ(set.sumSetPositions(), 0u);
  for (const hx::CompressState& stream : content.mCompressors.mCompressors)
    EXPECT_EQ(stream.connectedPeers.sumSetPositions(), 0u);
  for (const auto& peers : content.mPeerStreams) EXPECT_EQ(peers.sumSetPositions(), 0u);
}

TEST(BmpContentRelay, MessagesDroppedOnReceiptChangeNoRelayState)
{
  struct Spoiled {
    const char* what;
    void (*spoil)(RegionMessage&);
  };
  const Spoiled cases[] = {
      {"id out of range", [](RegionMessage& m) { m.compressorId = 8; }},
      {"oversized region", [](RegionMessage& m) { m.dct.AddRect(hx::Rect(0, 2040, 4, 2049)); }},
      {"position not the stream's", [](RegionMessage& m) { m.position += 5; }},
  };
  for (const Spoiled& c : cases) {
    BmpContent content;
    Bookkeeping books(content, 32);
    books.place(hx::Rect(0, 0, kRelayedW, kRelayedH));
    books.add(1, 0);
    books.add(2, 4);
    TileSender sender;
    hx::BitmapPtr frame = textFrame();
    feed(content, sender.encode(*frame, frame->GetBounds()));
    books.flush();
    const std::uint32_t forwarded = books.control->mBytesSentUnchanged;
    const hx::StatBitArray sync = content.mSyncRows, async = content.mAsyncRows;
    scribble(*frame, frame->GetBounds(), 1);
    RegionMessage m = sender.encode(*frame, frame->GetBounds());
    c.spoil(m);
    // The palette update is an event of its own, not part of the message.
    m.paletteUpdate.reset();
    LogCapture log;
    feed(content, m);
    EXPECT_EQ(books.control->mBytesSentUnchanged, forwarded) << c.what;
    EXPECT_EQ(pendingTiles(content, 0), 0u) << c.what;
    EXPECT_TRUE(content.mSyncRows.equals(sync)) << c.what;
    EXPECT_TRUE(content.mAsyncRows.equals(async)) << c.what;
    for (const auto& row : content.mColumns) EXPECT_FALSE(row.pending) << c.what;
    EXPECT_FALSE(log.lines().empty()) << c.what;
  }
}

// ---- with subscribers on further servers

TEST(BmpContentRelay, ASubscriberLeavingGroupTwoGetsTheBlocksItWasOwedIndividuallyWithIdFive)
{
  RelayRig rig(1);
  ASSERT_TRUE(rig.ready) << rig.failure;
  rig.books->place(hx::Rect(0, 0, kRelayedW, kRelayedH));
  const int viewer = rig.viewers[0].channel;
  rig.books->add(viewer, 2);
  TileSender sender;
  hx::BitmapPtr frame = textFrame();
  ASSERT_TRUE(rig.send(sender.encode(*frame, frame->GetBounds()), sender));
  ASSERT_TRUE(rig.settle(sender));

  // Group 2 without budget: the change of blocks 0 and 1 of row 5 waits.
  rig.books->setBudget(2, 0);
  scribble(*frame, hx::Rect(0, 240, 96, 288), 1);
  ASSERT_TRUE(rig.send(sender.encode(*frame, hx::Rect(0, 240, 96, 288)), sender));
  EXPECT_EQ(rig.relay->mBlockPending[0][2].rowCount(5), 2);
  const BmpContent& view = *rig.viewers[0].content;
  const std::int32_t individually = view.mCompressors.mDecompressors[5].decompressorBlocks;

  rig.books->move(viewer, 2, 1);
  std::string difference;
  EXPECT_TRUE(eventually([&] { return showsPicture(view, sender, &difference); })) << difference;
  EXPECT_EQ(view.mCompressors.mDecompressors[5].decompressorBlocks, individually + 1);
  hx::threading::ReadHold hold(*rig.relay);
  EXPECT_TRUE(in(rig.relay->mSyncRows, viewer, 5));
  EXPECT_FALSE(in(rig.relay->mAsyncRows, viewer, 5));
}

TEST(BmpContentRelay, SynchronousRowsGoOutOnTheGroupStreamWhichReopensForNewRecipients)
{
  RelayRig rig(2);
  ASSERT_TRUE(rig.ready) << rig.failure;
  rig.books->place(hx::Rect(0, 0, kRelayedW, kRelayedH));
  const int first = rig.viewers[0].channel, second = rig.viewers[1].channel;
  rig.books->add(first, 2);
  TileSender sender;
  hx::BitmapPtr frame = textFrame();
  rig.books->setBudget(2, 0);
  ASSERT_TRUE(rig.send(sender.encode(*frame, frame->GetBounds()), sender));
  ASSERT_TRUE(rig.settle(sender));
  const BmpContent& a = *rig.viewers[0].content;
  EXPECT_GT(a.mCompressors.mDecompressors[3].decompressorBlocks, 0);
  const std::int32_t opened = rig.relay->mCompressors.mCompressors[3].compressorResets;

  // The second subscriber is served individually first, then joins the
  // group stream, which opens anew for the two.
  rig.books->add(second, 2);
  ASSERT_TRUE(rig.settle(sender));
  rig.books->setBudget(2, 0);
  scribble(*frame, hx::Rect(0, 0, kRelayedW, 48), 1);
  ASSERT_TRUE(rig.send(sender.encode(*frame, hx::Rect(0, 0, kRelayedW, 48)), sender));
  ASSERT_TRUE(rig.settle(sender));
  const BmpContent& b = *rig.viewers[1].content;
  EXPECT_GT(b.mCompressors.mDecompressors[3].decompressorBlocks, 0);
  EXPECT_GT(b.mCompressors.mDecompressors[5].decompressorBlocks, 0);
  EXPECT_GT(rig.relay->mCompressors.mCompressors[3].compressorResets, opened);
  // Both in one stream's history now: a further row goes out once to both.
  const std::int32_t resets = rig.relay->mCompressors.mCompressors[3].compressorResets;
  const std::int32_t blocks = rig.relay->mCompressors.mCompressors[3].compressorBlocks;
  rig.books->setBudget(2, 0);
  scribble(*frame, hx::Rect(0, 0, kRelayedW, 48), 2);
  ASSERT_TRUE(rig.send(sender.encode(*frame, hx::Rect(0, 0, kRelayedW, 48)), sender));
  ASSERT_TRUE(rig.settle(sender));
  EXPECT_EQ(rig.relay->mCompressors.mCompressors[3].compressorResets, resets);
  EXPECT_EQ(rig.relay->mCompressors.mCompressors[3].compressorBlocks, blocks + 1);
}

TEST(BmpContentRelay, GroupFourSharesStreamFiveWhenItFitsAndGetsIdSixWhenItCannot)
{
  RelayRig rig(2);
  ASSERT_TRUE(rig.ready) << rig.failure;
  rig.books->place(hx::Rect(0, 0, kRelayedW, kRelayedH));
  const int other = rig.viewers[0].channel, slow = rig.viewers[1].channel;
  LogCapture log;
  TileSender sender;
  hx::BitmapPtr frame = textFrame();
  ASSERT_TRUE(rig.send(sender.encode(*frame, frame->GetBounds()), sender));
  // Both new at once, both owed every block: one deflate on stream 5 per
  // message serves the two.
  {
    hx::StatBitArray both = rig.books->set({other, slow});
    hx::threading::WriteHold hold(*rig.relay);
    for (int channel : {other, slow})
      rig.books->control->mPendingDescriptors[std::size_t(channel)] =
          std::make_unique<service::ClientDescriptorEx>(channel);
    rig.books->control->AddClients(both);
    rig.books->control->mSpeedGroups[0].members.Reset(slow, 0);
    rig.books->control->mSpeedGroups[4].members.Set(unsigned(slow), 0u);
  }
  rig.books->refill(1 << 30, 1 << 30);
  {
    hx::StatBitArray left[4] = {rig.books->none(), rig.books->none(), rig.books->none(), rig.books->none()};
    rig.relay->BroadcastDelta(rig.books->set({other, slow}), left, rig.books->none());
  }
  ASSERT_TRUE(rig.settle(sender));
  const BmpContent& a = *rig.viewers[0].content;
  const BmpContent& g4 = *rig.viewers[1].content;
  EXPECT_EQ(g4.mCompressors.mDecompressors[5].decompressorBlocks, a.mCompressors.mDecompressors[5].decompressorBlocks);
  EXPECT_EQ(rig.relay->mCompressors.mCompressors[5].compressorBlocks,
            a.mCompressors.mDecompressors[5].decompressorBlocks);
  EXPECT_EQ(g4.mCompressors.mDecompressors[6].decompressorBlocks, 0);

  // The other subscriber is synchronous now, the group-4 one stays
  // asynchronous.
  {
    hx::threading::ReadHold hold(*rig.relay);
    EXPECT_TRUE(in(rig.relay->mSyncRows, other, 0));
    EXPECT_TRUE(in(rig.relay->mAsyncRows, slow, 0));
  }
  // A change owed to both while only `other` has credit: stream 5 goes on
  // without the group-4 subscriber.
  rig.books->setBudget(0, 0);
  scribble(*frame, hx::Rect(0, 0, 96, 48), 1);
  ASSERT_TRUE(rig.send(sender.encode(*frame, hx::Rect(0, 0, 96, 48)), sender));
  {
    hx::threading::WriteHold hold(*rig.relay);
    rig.relay->SwitchSyncToAsync(0, 1, 0, rig.books->set({other}));

    rig.books->control->descriptor(slow)->credit = 0;
    rig.books->control->mReadyClients.Reset(slow, 0);
  }
  rig.books->flush();
  ASSERT_TRUE(eventually([&] { return showsPicture(a, sender); })) << service::testing::relayState(*rig.relay, other);
  EXPECT_FALSE(showsPicture(g4, sender));
  EXPECT_EQ(g4.mCompressors.mDecompressors[6].decompressorBlocks, 0);
  // Stream 5 cannot serve it now: it gets its blocks on stream 6.
  ASSERT_TRUE(rig.settle(sender));
  EXPECT_GT(g4.mCompressors.mDecompressors[6].decompressorBlocks, 0);
  EXPECT_TRUE(log.linesWith("had an illegal compressor state").empty());
}

TEST(BmpContentRelay, ABlockSkippedWhileCoveredIsSentToTheSubscribersThatSkippedItOnceUncovered)
{
  RelayRig rig(1);
  ASSERT_TRUE(rig.ready) << rig.failure;
  const int viewer = rig.viewers[0].channel;
  TileSender sender;
  hx::BitmapPtr frame = textFrame();
  ASSERT_TRUE(rig.send(sender.encode(*frame, frame->GetBounds()), sender));
  rig.books->place(hx::Rect(0, 0, kRelayedW, kRelayedH), {hx::Rect(48, 48, 96, 96)});
  rig.books->add(viewer, 0);
  const BmpContent& view = *rig.viewers[0].content;
  // Everything but block (1, 1) arrives; the subscriber is synchronous in
  // row 1 and still owed the block.
  ASSERT_TRUE(eventually([&] {
    hx::threading::ReadHold hold(view);
    return view.mBitmap.getTile(0, 3, PALETTE_LAYER) != nullptr && view.mBitmap.getTile(17, 17, PALETTE_LAYER);
  }));
  {
    hx::threading::ReadHold hold(view);
    EXPECT_EQ(view.mBitmap.getTile(4, 4, PALETTE_LAYER), nullptr);
  }
  {
    hx::threading::ReadHold hold(*rig.relay);
    EXPECT_TRUE(in(rig.relay->mSyncRows, viewer, 1));
    EXPECT_TRUE(std::next(rig.relay->mColumns.begin(), 1)->paletteClients[1].test(unsigned(viewer), 0u));
  }
  rig.books->place(hx::Rect(0, 0, kRelayedW, kRelayedH));
  {
    hx::threading::ReadHold hold(*rig.relay);
    EXPECT_TRUE(in(rig.relay->mAsyncRows, viewer, 1));
  }
  std::string difference;
  EXPECT_TRUE(rig.settle(sender, &difference)) << difference;
}

TEST(BmpContentRelay, SubscribersInGroupsZeroTwoAndFourEndWithTheSourcePicture)
{
  RelayRig rig(4);
  ASSERT_TRUE(rig.ready) << rig.failure;
  sl::testing::CapturePeer recorder(sl::ConnectorBehaviour(24), "recorder");
  ASSERT_TRUE(sl::testing::join(*rig.relayHost.get(), recorder));
  LogCapture log;
  const int v0 = rig.viewers[0].channel, v2 = rig.viewers[1].channel, v4 = rig.viewers[2].channel,
            late = rig.viewers[3].channel;
  rig.books->place(hx::Rect(0, 0, kRelayedW, kRelayedH));
  rig.books->add(v0, 0);
  rig.books->add(v2, 2);
  rig.books->add(v4, 4);
  TileSender sender;
  hx::BitmapPtr frame = textFrame();
  ASSERT_TRUE(rig.send(sender.encode(*frame, frame->GetBounds()), sender));
  const hx::BitmapPtr ui = bmp_testing::screenLikeFrame(kRelayedW, kRelayedH);
  const hx::Rect video(48, 96, 240, 240);
  for (int n = 0; n < 14; ++n) {
    // Low budgets and credits between the messages.
    rig.books->refill(n % 3 == 0 ? 0 : 900, n % 4 == 0 ? 0 : 700);
    rig.books->flush();
    switch (n) {
      case 2: rig.books->place(hx::Rect(0, 0, kRelayedW, kRelayedH), {hx::Rect(40, 40, 150, 150)}); break;
      case 4: rig.books->add(late, 2, 0); break;
      case 6: rig.books->move(v2, 2, 1); break;
      case 8: rig.books->place(hx::Rect(0, 0, kRelayedW, kRelayedH), {hx::Rect(100, 0, 200, 100)}); break;
      case 9: rig.books->move(late, 2, 3); break;
      case 10: rig.books->remove(v0); break;
      case 11: rig.books->place(hx::Rect(0, 0, kRelayedW, kRelayedH)); break;
      case 12: rig.books->move(v4, 4, 3); break;
      default: break;
    }
    if (n == 3) {
      for (int y = 0; y < kRelayedH; ++y) std::memcpy(frame->row(y), ui->row(y), 4u * kRelayedW);
      ASSERT_TRUE(rig.send(sender.encode(*frame, frame->GetBounds(), n % 2 == 0 ? 1 : 2), sender));
    } else if (n % 3 == 1) {
      scribble(*frame, hx::Rect(0, 16 * n, kRelayedW, 16 * n + 40), n);
      ASSERT_TRUE(rig.send(sender.encode(*frame, hx::Rect(0, 16 * n, kRelayedW, 16 * n + 40)), sender));
    } else {
      paintVideo(*frame, n, video);
      ASSERT_TRUE(rig.send(sender.encode(*frame, video), sender));
    }
  }
  std::string difference;
  EXPECT_TRUE(rig.settle(sender, &difference))
      << difference << "\n" << service::testing::relayState(*rig.relay, v2) << "\n"
      << service::testing::relayState(*rig.relay, v4) << "\n" << service::testing::relayState(*rig.relay, late);
  for (int i : {1, 2, 3}) EXPECT_TRUE(showsPicture(*rig.viewers[i].content, sender)) << i;
  EXPECT_TRUE(log.linesWith("had an illegal compressor state").empty());
  for (const auto& package : recorder.packages()) {
    EXPECT_EQ(package.xml.find("OnSetRegionEvent"), std::string::npos);
    EXPECT_EQ(package.xml.find("OnUpdatePaletteEvent"), std::string::npos);
  }
}

TEST(BmpContentRelay, ASubscriberOverTheLoopbackBinaryChannelEndsWithTheSourcePicture)
{
  service::testing::LoopbackServers servers(SmartPtr<sl::TypeRepository>(), "relayer", "viewer");
  ASSERT_TRUE(servers.connect());
  service::testing::LoopbackContents contents(servers, "copy", "view");
  ASSERT_TRUE(contents.ready);
  BmpContent& relay = *contents.home;
  const BmpContent& view = *contents.copy;
  std::unique_ptr<Bookkeeping> books;
  const int channel = service::testing::subscriberChannels(relay).front();
  TileSender sender;
  hx::BitmapPtr frame = textFrame();
  hx::testsupport::runOn(servers.home.thread(), [&] {
    books = std::make_unique<Bookkeeping>(relay, channel + 1);
    books->place(hx::Rect(0, 0, kRelayedW, kRelayedH));
    books->add(channel, 0);
    feed(relay, sender.encode(*frame, frame->GetBounds()));
    books->setBudget(0, 0);
    paintVideo(*frame, 1, hx::Rect(0, 100, kRelayedW, 200));
    feed(relay, sender.encode(*frame, hx::Rect(0, 100, kRelayedW, 200)));
  });
  bool same = false;
  ASSERT_TRUE(eventually([&] {
    hx::testsupport::runOn(servers.home.thread(), [&] {
      books->refill(1 << 30, 1 << 30);
      books->flush();
    });
    hx::testsupport::runOn(servers.client.thread(), [&] { same = showsPicture(view, sender); });
    return same;
  }));
  hx::testsupport::runOn(servers.home.thread(), [&] { books.reset(); });
}

}  // namespace
