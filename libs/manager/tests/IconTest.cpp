#include "io/Icon.h"
#include "io/Path.h"
#include "graphic/Bitmap.h"
#include "mem/MemoryAtomList.h"

#include "support/FileTesting.h"

#include <gtest/gtest.h>

#include <QImage>

#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using hx::Point;
using hx::io::Icon;
using hx::io::Path;
using norvale::testing::inTestFolder;

TEST(Icon, FilesShareTheStandardIconWhileItIsHeld)
{
  SmartPtr<Icon> first = Icon::Create(Path("/a/one.txt", true));
  SmartPtr<Icon> second = Icon::Create("/b/two.pdf");
  ASSERT_TRUE(first);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(first->typeName(), "standard");
  EXPECT_EQ(first->index(), 0);
  EXPECT_EQ(Icon::Find("standard", 0).get(), first.get());
  EXPECT_FALSE(Icon::Find("standard", 1));
  first.reset();
  second.reset();
  EXPECT_FALSE(Icon::Find("standard", 0));
  SmartPtr<Icon> third = Icon::Create("/c");
  ASSERT_TRUE(third);
  EXPECT_EQ(Icon::Find("standard", 0).get(), third.get());
}

TEST(Icon, WithoutAssetFilesBothSizesAreBlank)
{
  // The test runs where no "assets" folder is.
  ASSERT_NE(::access("assets/StandardFileIcon32x32.bmp", F_OK), 0);
  SmartPtr<Icon> icon = Icon::Create("/x.txt");
  ASSERT_EQ(icon->pictureCount(), 2u);
  EXPECT_EQ(icon->GetIconSize(0), Point(16, 16));
  EXPECT_EQ(icon->GetIconSize(1), Point(32, 32));
  EXPECT_EQ(icon->GetIconSize(2), Point());
  EXPECT_EQ(icon->GetIconBmp(0).size(), 16u * 16u * 4u);
  EXPECT_EQ(icon->GetIconBmp(1).size(), 32u * 32u * 4u);
  EXPECT_EQ(icon->GetIconBmp(5).size(), 0u);
  std::string pixels;
  icon->GetIconBmp(1).peek(pixels);
  EXPECT_EQ(pixels, std::string(32 * 32 * 4, '\0'));
  const hx::mem::MemoryAtomList zeros(std::string(32 * 32 * 4, '\0').data(), 32 * 32 * 4);
  EXPECT_EQ(icon->checksum(), zeros.crc16());
}

TEST(Icon, InsertOfATakenKeyFailsAndTheOwnIconStaysUsable)
{
  SmartPtr<Icon> cached = Icon::Create("/x");
  SmartPtr<Icon> twin(new Icon("standard", 0));
  EXPECT_FALSE(Icon::Insert(twin));
  EXPECT_EQ(Icon::Find("standard", 0).get(), cached.get());
  SmartPtr<Icon> other(new Icon("other", 3));
  EXPECT_FALSE(Icon::Insert(other));  // the checksum (0) is taken
  twin.reset();
  // The twin took the entries of its key and checksum with it.
  EXPECT_FALSE(Icon::Find("standard", 0));
  EXPECT_EQ(cached->pictureCount(), 2u);
}

TEST(Icon, IconOfAProcess)
{
  EXPECT_TRUE(Icon::Create(static_cast<long>(::getpid())));
  EXPECT_FALSE(Icon::Create(0x7ffffff0L));
}

TEST(Icon, ConcurrentCreateAndDrop)
{
  std::vector<std::thread> threads;
  std::atomic<int> missing{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&missing] {
      for (int i = 0; i < 300; ++i) {
        SmartPtr<Icon> icon = Icon::Create("/f");
        if (!icon || icon->pictureCount() != 2) ++missing;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(missing.load(), 0);
  EXPECT_FALSE(Icon::Find("standard", 0));
}

TEST(Icon, CreateBitmapLoadsThePictureOrGivesABlankOfTheSize)
{
  hx::Bitmap source(3, 2, false, 0x00302010u);
  const std::string file = inTestFolder("picture.bmp");
  ASSERT_EQ(source.SaveBMPFile(file), hx::NoError);
  const SmartPtr<hx::Bitmap> loaded = hx::io::CreateBitmap(file, Point(7, 7));
  ASSERT_FALSE(loaded->isEmpty());
  EXPECT_EQ(loaded->GetSize(), Point(3, 2));
  EXPECT_EQ(loaded->pixels()[0] & 0x00ffffffu, 0x00302010u);

  for (const char* missing : {"none.bmp", "picture.gif"}) {
    const SmartPtr<hx::Bitmap> blank = hx::io::CreateBitmap(inTestFolder(missing), Point(4, 2));
    ASSERT_FALSE(blank->isEmpty()) << missing;
    EXPECT_EQ(blank->GetSize(), Point(4, 2)) << missing;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(blank->pixels()[i], 0u) << missing;
  }
}

}  // namespace
