// The geometry trace file. The file is process-wide, so every case runs in a
// child of its own, in a working folder of its own.
#include "UiTools/GeometryTrace.h"

#include "FileTesting.h"
#include "WidgetTesting.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <filesystem>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using norvale::testing::inApplication;
using norvale::testing::readFile;
using norvale::testing::TestApplication;
using norvale::testing::writeFile;

// A fresh working folder for the child.
std::string enterWorkingFolder()
{
  static int made = 0;
  const std::string folder = norvale::testing::inTestFolder("work" + std::to_string(++made));
  std::filesystem::create_directories(folder);
  EXPECT_EQ(::chdir(folder.c_str()), 0);
  return folder;
}

TEST(GeometryTrace, LinesHaveTheirFormsAndEndInCrLf)
{
  inApplication([](TestApplication&) {
    const std::string folder = enterWorkingFolder();
    tools::printText("Start");
    tools::printPos("Maus", QPoint(-3, 7));
    tools::printSize("Fenster", QSize(640, 480));
    QRect rect(10, 20, 30, 40);
    tools::printRect("Rahmen", &rect);
    tools::printRect("leer", nullptr);
    QWidget widget;
    widget.move(5, 6);
    widget.resize(120, 80);
    widget.setMinimumSize(20, 10);
    widget.setMaximumSize(900, 700);
    const QSize hint = widget.sizeHint();
    tools::printWidgetGeom("Widget", &widget);
    tools::printWidgetGeom("kein Widget", nullptr);
    const std::string expected = "Start\r\n"
                                 "Maus x=-3 y=7\r\n"
                                 "Fenster w=640 h=480\r\n"
                                 "Rahmen : x=10 y=20 w=30 h=40\r\n"
                                 "leer\r\n"
                                 "Widget\r\n"
                                 "  Pos: x=5 y=6\r\n"
                                 "  Min: w=20 h=10\r\n"
                                 "  Max: w=900 h=700\r\n"
                                 "  Hin: w=" + std::to_string(hint.width()) + " h=" + std::to_string(hint.height()) +
                                 "\r\n"
                                 "  Siz: w=120 h=80\r\n"
                                 "kein Widget\r\n";
    // Each line is flushed at once: the file holds it while still open.
    EXPECT_EQ(readFile(folder + "/protokoll_rects.txt"), expected);
  });
}

TEST(GeometryTrace, TheFileIsTruncatedOncePerProcess)
{
  inApplication([](TestApplication&) {
    const std::string folder = enterWorkingFolder();
    writeFile(folder + "/protokoll_rects.txt", "from an earlier run\r\n");
    tools::printText("eins");
    tools::printText("zwei");
    EXPECT_EQ(readFile(folder + "/protokoll_rects.txt"), "eins\r\nzwei\r\n");
  });
}

TEST(GeometryTrace, ALinkAtItsNameIsNotFollowed)
{
  inApplication([](TestApplication&) {
    const std::string folder = enterWorkingFolder();
    const std::string victim = folder + "/victim.txt";
    writeFile(victim, "keep me");
    std::filesystem::create_symlink(victim, folder + "/protokoll_rects.txt");
    tools::printText("eins");
    tools::printText("zwei");
    EXPECT_EQ(readFile(victim), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/protokoll_rects.txt"));

    // Once the name is free again, a later call opens the file.
    std::filesystem::remove(folder + "/protokoll_rects.txt");
    tools::printText("drei");
    EXPECT_EQ(readFile(folder + "/protokoll_rects.txt"), "drei\r\n");
    EXPECT_EQ(readFile(victim), "keep me");
  });
}

}  // namespace
