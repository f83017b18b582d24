#include "io/Path.h"
#include "mem/MemoryAtomList.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using hx::io::Path;

TEST(Path, TextForms)
{
  const struct {
    const char* text;
    bool isFile;
    const char* stored;
    const char* canonical;
    const char* canonicalWithout;
    const char* directory;
    const char* file;
    const char* back;
  } cases[] = {
      {"/", false, "/", "/", "/", "/", "", ""},
      {"/a//b", false, "/a//b/", "/a/b/", "/a/b", "/a//b/", "b", "b/"},
      {"/a/./b/../c", true, "/a/./b/../c", "/a/c", "/a/c", "/a/./b/../", "c", "c"},
      {"/a/./b/../c", false, "/a/./b/../c/", "/a/c/", "/a/c", "/a/./b/../c/", "c", "c/"},
      {"/../x", true, "/../x", "/x", "/x", "/../", "x", "x"},
      {"/tmp/a", true, "/tmp/a", "/tmp/a", "/tmp/a", "/tmp/", "a", "a"},
      {"/x/", true, "/x/", "/x/", "/x", "/", "x", "x/"},
      {"/a/..", false, "/a/../", "/", "/", "/a/../", "..", "../"},
      {"/a/..x/.y/...", true, "/a/..x/.y/...", "/a/..x/.y/...", "/a/..x/.y/...", "/a/..x/.y/", "...", "..."},
      {"/a/b/../../../c/", false, "/a/b/../../../c/", "/c/", "/c", "/a/b/../../../c/", "c", "c/"},
  };
  for (const auto& c : cases) {
    const Path p(c.text, c.isFile);
    SCOPED_TRACE(std::string(c.text) + (c.isFile ? " (file)" : " (folder)"));
    EXPECT_TRUE(p.isAbsolute());
    EXPECT_EQ(p.getPath(), c.stored);
    EXPECT_EQ(p.GetCanonicalPath(), c.canonical);
    EXPECT_EQ(p.GetOSIndependentName_with_Separator(), c.canonical);
    EXPECT_EQ(p.GetCanonicalPath_wo_Separator(), c.canonicalWithout);
    EXPECT_EQ(p.GetOSIndependentName_wo_Separator(), c.canonicalWithout);
    EXPECT_EQ(p.GetDirectory(), c.directory);
    EXPECT_EQ(p.GetFile(), c.file);
    EXPECT_EQ(p.back(), c.back);
    EXPECT_FALSE(p.isUNC());
  }
}

TEST(Path, NameAndEnding)
{
  const struct {
    const char* text;
    const char* name;
    const char* ending;
  } cases[] = {
      {"/d/archive.tar.gz", "archive.tar", "gz"},
      {"/d/.profile", "", "profile"},
      {"/d/plain", "plain", ""},
      {"/d/trailing.", "trailing", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const Path p(c.text, true);
    EXPECT_EQ(p.GetFile_woEnding(), c.name) << c.text;
    EXPECT_EQ(p.GetEnding(), c.ending) << c.text;
  }
}

TEST(Path, RelativeTextsStayRelativeWhenStored)
{
  Path p("/abs/olute", true);
  p.Set("x", true);
  EXPECT_FALSE(p.isAbsolute());
  EXPECT_EQ(p.getPath(), "x");

  const Path q("a/b.txt", true);
  EXPECT_EQ(q.getPath(), "a/b.txt");
  EXPECT_EQ(q.GetDirectory(), "a/");

  std::ostringstream os;
  os << Path("a//b", false);
  EXPECT_EQ(os.str(), "a//b/");
}

TEST(Path, Editing)
{
  Path p("/a", false);
  p.AppendDir("b", false);
  p.AppendDir("c/", false);
  p.AppendDir("", true);
  EXPECT_EQ(p.getPath(), "/a/b/c/");
  EXPECT_FALSE(p.isFile());
  p.AppendDir("f.txt", true);
  EXPECT_EQ(p.getPath(), "/a/b/c/f.txt");
  EXPECT_TRUE(p.isFile());
  p.SetFile("g.txt");
  EXPECT_EQ(p.getPath(), "/a/b/c/g.txt");

  Path folder("/r", false);
  folder.SetFile("n");
  EXPECT_EQ(folder.getPath(), "/r/n");
  EXPECT_TRUE(folder.isFile());

  Path base("/a", false);
  base.AppendPath(Path("/x/y.txt", true));
  EXPECT_EQ(base.getPath(), "/a/x/y.txt");
  EXPECT_TRUE(base.isFile());
}

TEST(Path, PopBackAndParent)
{
  Path folder("/a/b", false);
  EXPECT_EQ(folder.GetFile(), "b");
  EXPECT_EQ(folder.PopBack(), "b/");
  EXPECT_EQ(folder.getPath(), "/a/");

  Path file("/a/b.txt", true);
  EXPECT_EQ(file.PopBack(), "b.txt");
  EXPECT_FALSE(file.isFile());
  EXPECT_EQ(file.getPath(), "/a/");

  Path odd("/x/", true);
  EXPECT_EQ(odd.PopBack(), "x");

  Path root("/", false);
  EXPECT_EQ(root.PopBack(), "");
  EXPECT_EQ(root.getPath(), "/");

  const Path parent = Path("/a/b.txt", true).GetParent();
  EXPECT_EQ(parent.getPath(), "/a/");
  EXPECT_FALSE(parent.isFile());
  EXPECT_EQ(Path("/", false).GetParent().getPath(), "/");
}

TEST(Path, RelativePathBetweenTwoPaths)
{
  const struct {
    const char* from;
    bool fromFile;
    const char* to;
    bool toFile;
    const char* expected;
  } cases[] = {
      {"/a/b/", false, "/a/c/d.txt", true, "../c/d.txt"},
      {"/a/b/", false, "/a/b/c/", false, "c/"},
      {"/a/b/", false, "/a/", false, "../"},
      {"/a/b/", false, "/a/b", false, ""},
      {"/a/b/f.txt", true, "/a/b/g.txt", true, "g.txt"},
      {"/a/./b/", false, "/a/x/../c/", false, "../c/"},
      {"/", false, "/p/q", true, "p/q"},
      {"/p/q/", false, "/", false, "../../"},
  };
  for (const auto& c : cases) {
    std::string relative = "stale";
    EXPECT_EQ(Path(c.from, c.fromFile).GetRelativePathTo(Path(c.to, c.toFile), relative), hx::NoError);
    EXPECT_EQ(relative, c.expected) << c.from << " -> " << c.to;
  }
}

TEST(Path, FormatChecksAndSeparatorHelpers)
{
  EXPECT_TRUE(Path("/a/b", true).CheckPathFormat());
  EXPECT_TRUE(Path("/a/b", false).CheckPathFormat());
  EXPECT_TRUE(Path().CheckPathFormat());
  EXPECT_FALSE(Path("/x/", true).CheckPathFormat());
  EXPECT_TRUE(Path::CheckPathFormat(""));
  EXPECT_TRUE(Path::CheckPathFormat("/a//b"));
  EXPECT_EQ(Path::GetSeparatorChars(), "/");

  const struct {
    const char* in;
    const char* out;
  } strip[] = {{"/a/b/", "/a/b"}, {"/a//", "/a"}, {"/a/b", "/a/b"}, {"/", "/"}, {"", ""}};
  for (const auto& c : strip) EXPECT_EQ(Path::StripFinalSeparator(c.in), c.out) << c.in;

  const struct {
    const char* in;
    const char* out;
  } wildcard[] = {
      {"/x/y/*.log", "/x/y/"}, {"*.log", "*.log"},   {"C:\\x\\*.txt", "C:\\x\\"},
      {"/x/y", "/x/y"},         {"a\\b/c*", "a\\"}, {"/x*/y", "/x*/"},
  };
  for (const auto& c : wildcard) {
    std::string text = c.in;
    Path::removeAsterixWildcardFromPathEnd(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(Path, UnifyAndSplit)
{
  const struct {
    const char* in;
    const char* out;
  } unify[] = {
      {"  '\"dir\\\\sub\\file.txt\"'  ", "dir/sub/file.txt"},
      {"ftp://host//p", "ftp://host/p"},
      {"http://a///b//c", "http://a/b/c"},
      {"//server//share", "//server/share"},
      {"\\\\server\\share", "//server/share"},
      {"ab////c", "ab/c"},
      {"", ""},
  };
  for (const auto& c : unify) EXPECT_EQ(hx::io::unifyPath(c.in), c.out) << c.in;

  using Pair = std::pair<std::string, std::string>;
  const struct {
    const char* in;
    Pair out;
  } split[] = {
      {"dir/file.txt", {"dir/", "file.txt"}},
      {"file.txt", {"", "file.txt"}},
      {"/", {"", ""}},
      {" a\\b\\c.txt ", {"a/b/", "c.txt"}},
      {"ab//c/", {"ab/c/", ""}},
  };
  for (const auto& c : split) EXPECT_EQ(hx::io::splitPath(c.in), c.out) << c.in;
}

// Runs the test body in a working directory of its own and goes back after.
class PathInFolder : public ::testing::Test {
protected:
  void SetUp() override
  {
    char buffer[PATH_MAX];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    previous_ = buffer;
    here_ = norvale::testing::testFolder() + "/cwd";
    ASSERT_EQ(mkdir(here_.c_str(), 0700), 0);
    ASSERT_EQ(chdir(here_.c_str()), 0);
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    here_ = buffer;  // as the system spells it
  }
  void TearDown() override { ASSERT_EQ(chdir(previous_.c_str()), 0); }

  std::string previous_;
  std::string here_;
};

TEST_F(PathInFolder, RelativePathsResolveAgainstTheWorkingDirectory)
{
  EXPECT_EQ(Path::GetWorkingDirectory().getPath(), here_ + "/");
  EXPECT_EQ(Path("", false).GetCanonicalPath(), here_ + "/");
  EXPECT_EQ(Path("", false).GetCanonicalPath_wo_Separator(), here_ + "/");
  EXPECT_EQ(Path("x", true).GetCanonicalPath(), here_ + "/x");
  EXPECT_EQ(Path("./a//b", false).GetCanonicalPath(), here_ + "/a/b/");
  EXPECT_EQ(Path("../y", true).GetCanonicalPath(), here_.substr(0, here_.rfind('/')) + "/y");
  EXPECT_EQ(Path::StripFinalSeparator("sub/"), here_ + "/sub");
}

TEST_F(PathInFolder, LongWorkingDirectoryIsReadInFull)
{
  std::string deep = here_;
  for (int i = 0; i < 4; ++i) {
    deep += "/" + std::string(100, static_cast<char>('a' + i));
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  ASSERT_EQ(chdir(deep.c_str()), 0);
  EXPECT_EQ(Path("x", true).GetCanonicalPath(), deep + "/x");
}

TEST_F(PathInFolder, UnreadableWorkingDirectoryResolvesAgainstTheRoot)
{
  const std::string gone = here_ + "/gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);

  const Path cwd = Path::GetWorkingDirectory();
  EXPECT_FALSE(cwd.isAbsolute());
  EXPECT_EQ(cwd.getPath(), "");
  EXPECT_EQ(Path("x", true).GetCanonicalPath(), "/x");
  EXPECT_EQ(Path("", false).GetCanonicalPath(), "/");
  EXPECT_EQ(Path("a/../b", false).GetCanonicalPath_wo_Separator(), "/b");
  std::string relative;
  EXPECT_EQ(Path("/", false).GetRelativePathTo(Path("q", true), relative), hx::NoError);
  EXPECT_EQ(relative, "q");
}

}  // namespace

namespace {

TEST(PathSerialisation, WritesFlagLengthAndTextAndReadsItBack)
{
  const hx::io::Path path("/a/b", true);
  hx::mem::MemoryAtomList list;
  path.serialize(list);
  std::string bytes(list.size(), '\0');
  list.copy(bytes.data());
  EXPECT_EQ(bytes, std::string("\x01\x04\x00\x00\x00/a/b", 9));

  hx::io::Path back;
  ASSERT_EQ(back.deserialize(list), hx::NoError);
  EXPECT_EQ(back.getPath(), "/a/b");
  EXPECT_TRUE(back.isFile());
  EXPECT_EQ(list.size(), 0u);
}

TEST(PathSerialisation, AnyNonZeroFlagIsAFileAndFolderTextsKeepTheirSeparator)
{
  hx::mem::MemoryAtomList list;
  const unsigned char flag = 7;
  list.push_back(&flag, 1);
  list << std::string("x/y");
  hx::io::Path back;
  ASSERT_EQ(back.deserialize(list), hx::NoError);
  EXPECT_TRUE(back.isFile());
  EXPECT_EQ(back.getPath(), "x/y");

  hx::io::Path folder("/f", false);
  folder.serialize(list);
  ASSERT_EQ(back.deserialize(list), hx::NoError);
  EXPECT_FALSE(back.isFile());
  EXPECT_EQ(back.getPath(), "/f/");
}

TEST(PathSerialisation, ShortListsAreRefusedAndLeftUntouched)
{
  hx::mem::MemoryAtomList full;
  hx::io::Path("/long/enough/name.txt", true).serialize(full);
  std::string bytes(full.size(), '\0');
  full.copy(bytes.data());
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    hx::mem::MemoryAtomList list;
    list.push_back(bytes.data(), static_cast<unsigned>(cut));
    hx::io::Path target("/keep", true);
    EXPECT_EQ(target.deserialize(list), hx::sl_DataContentError) << cut;
    EXPECT_EQ(list.size(), cut);
    EXPECT_EQ(target.getPath(), "/keep");
  }
}

}  // namespace
