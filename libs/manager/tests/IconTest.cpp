#include "io/Icon.h"
#include "io/Path.h"
#include "io/unix/PictureFile.h"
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

TEST(PictureFile, PixelsAreBlueGreenRedAndTransparency)
{
  QImage image(3, 2, QImage::Format_ARGB32);
  image.fill(qRgba(0x10, 0x20, 0x30, 0xff));
  image.setPixel(1, 0, qRgba(0xaa, 0xbb, 0xcc, 0x00));
  const std::string file = inTestFolder("picture.png");
  ASSERT_TRUE(image.save(QString::fromStdString(file), "PNG"));
  bool loaded = false;
  const std::vector<unsigned char> pixels = hx::platform::loadPicture(file, Point(4, 2), &loaded);
  EXPECT_TRUE(loaded);
  ASSERT_EQ(pixels.size(), 4u * 2u * 4u);
  const std::vector<unsigned char> expected = {
      0x30, 0x20, 0x10, 0x00, 0xcc, 0xbb, 0xaa, 0xff, 0x30, 0x20, 0x10, 0x00, 0, 0, 0, 0,
      0x30, 0x20, 0x10, 0x00, 0x30, 0x20, 0x10, 0x00, 0x30, 0x20, 0x10, 0x00, 0, 0, 0, 0,
  };
  EXPECT_EQ(pixels, expected);
  // An unknown ending or a missing file gives a blank picture.
  EXPECT_EQ(hx::platform::loadPicture(inTestFolder("picture.gif"), Point(2, 2), &loaded),
            std::vector<unsigned char>(16, 0));
  EXPECT_FALSE(loaded);
  EXPECT_EQ(hx::platform::loadPicture(inTestFolder("none.bmp"), Point(1, 1), &loaded), std::vector<unsigned char>(4, 0));
  EXPECT_FALSE(loaded);
}

}  // namespace
