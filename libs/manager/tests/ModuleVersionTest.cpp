#include "io/ModuleVersion.h"

#include "TestFolders.h"
#include "io/unix/ModuleSource.h"
#include "support/FakeModuleSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using hx::io::getModuleVersion;

#define STRINGIFY_(x) #x
#define STRINGIFY(x) STRINGIFY_(x)

std::string writeInTestFolder(const std::string& relative, const std::string& contents)
{
  const fs::path path = fs::path(norvale::testing::testFolder()) / relative;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << contents;
  return path.string();
}

std::string infoPlist(const std::string& shortVersionEntry, const std::string& bundleVersionEntry)
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n"
         "  <key>CFBundleExecutable</key><string>Tool</string>\n" +
         shortVersionEntry + bundleVersionEntry + "</dict>\n</plist>\n";
}

TEST(ModuleVersion, ScriptVersionIsTheRestOfItsLastVersionLine)
{
  const struct {
    std::string name, contents, expected;
  } cases[] = {
      {"two.sh", "#!/bin/sh\n#version=1.0\necho hi\n#version=2.5.1\nexit 0\n", "2.5.1"},
      {"prefix.sh", "# tool #version=3.4 beta #version=x\n", "3.4 beta #version=x"},
      {"untrimmed.sh", "#version= 4.0 \r\n", " 4.0 \r"},
      {"last-line.sh", "#version=5", "5"},
      {"none.sh", "#!/bin/sh\necho version=1\n", ""},
      {"empty.sh", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(getModuleVersion(writeInTestFolder(c.name, c.contents)), c.expected) << c.name;
}

TEST(ModuleVersion, UnreadableOrShortScriptNames)
{
  EXPECT_EQ(getModuleVersion(norvale::testing::testFolder() + "/missing.sh"), "");
  // A folder cannot be read as a script either.
  fs::create_directories(norvale::testing::testFolder() + "/folder.sh");
  EXPECT_EQ(getModuleVersion(norvale::testing::testFolder() + "/folder.sh"), "");
  // Shorter than ".sh": no script, no bundle.
  EXPECT_EQ(getModuleVersion("sh"), hx::io::kFallbackModuleVersion);
  EXPECT_EQ(getModuleVersion("tool.SH"), "15.0.0.0");
}

TEST(ModuleVersion, BundleFoldersAreCountedInTheFolderPartOnly)
{
  const struct {
    std::string path;
    bool within;
    std::string plist;
  } cases[] = {
      {"/Applications/Tool.app/Contents/MacOS/Tool", true, "/Applications/Tool.app/Contents/Info.plist"},
      {"Repo/Tool.app/Contents/MacOS/Tool", true, "/Repo/Tool.app/Contents/Info.plist"},
      {"//a//Tool.app///Contents//MacOS/Tool", true, "/a/Tool.app/Contents/Info.plist"},
      {"/a/One.app/Two.app/Contents/MacOS/Tool", false, "/a/One.app/Two.app/Contents/Info.plist"},
      {"/a/Tool.APP/Contents/MacOS/Tool", false, "/a/Tool.APP/Contents/Info.plist"},
      {"/a/b/Tool.app", false, ""},  // the last component is not a folder of the path
      {"/a/Tool.application/MacOS/Tool", true, ""},
      {"/a/Contents/Contents/x", false, "/a/Contents/Info.plist"},
      {"Tool", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hx::io::isWithinAppBundle(c.path), c.within) << c.path;
    EXPECT_EQ(hx::io::findInfoPlistWithinBundle(c.path), c.plist) << c.path;
  }
}

// An Info.plist with string entries for both version parts.
std::string versionPlist(const std::string& shortVersion, const std::string& bundleVersion)
{
  return infoPlist("<key>CFBundleShortVersionString</key><string>" + shortVersion + "</string>\n",
                   "<key>CFBundleVersion</key><string>" + bundleVersion + "</string>\n");
}

TEST(ModuleVersion, ProgramsInBundlesHaveTheVersionOfTheirInfoPlist)
{
  const struct {
    std::string bundle, program, expected;
  } cases[] = {
      {"Repo/Tool.app", "Repo/Tool.app/Contents/MacOS/Tool", "1.2.3.45"},
      {"One.app/Two.app", "One.app/Two.app/Contents/MacOS/Tool", "15.0.0.0"},  // two bundle folders
      {"Plain", "Plain/Contents/MacOS/Tool", "15.0.0.0"},                      // no bundle folder
  };
  for (const auto& c : cases) {
    writeInTestFolder(c.bundle + "/Contents/Info.plist", versionPlist("1.2.3", "45"));
    EXPECT_EQ(getModuleVersion(writeInTestFolder(c.program, "binary")), c.expected) << c.program;
  }
}

TEST(ModuleVersion, InfoPlistEntries)
{
  const struct {
    std::string name, contents, expected;
  } cases[] = {
      {"integer.plist",
       infoPlist("<key>CFBundleShortVersionString</key><string>2.0.1</string>\n",
                 "<key>CFBundleVersion</key><integer>7</integer>\n"),
       "2.0.1.7"},
      {"no-build.plist", infoPlist("<key>CFBundleShortVersionString</key><string>2.0.1</string>\n", ""), "2.0.1."},
      {"other-type.plist",
       infoPlist("<key>CFBundleShortVersionString</key><true/>\n", "<key>CFBundleVersion</key><string>9</string>\n"),
       ".9"},
      {"not-a-plist.plist", "CFBundleShortVersionString=1.0\n", "."},
      {"array.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>1</string></array></plist>", "."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hx::io::extractVersionFromInfoPlist(writeInTestFolder(c.name, c.contents)), c.expected) << c.name;
  EXPECT_EQ(hx::io::extractVersionFromInfoPlist(norvale::testing::testFolder() + "/missing.plist"), ".");
}

TEST(ModuleVersion, OversizedPlistIsNotRead)
{
  std::string contents = versionPlist("1.0", "2");
  contents.insert(contents.find("<dict>"), hx::platform::kMaxPlistFileSize, ' ');
  EXPECT_EQ(hx::io::extractVersionFromInfoPlist(writeInTestFolder("Big.plist", contents)), ".");
}

// A binary property list of the given objects (each already encoded, with
// references of `refSize` bytes); the first object is the top.
std::string binaryPlist(const std::vector<std::string>& objects, int refSize)
{
  std::string bytes = "bplist00";
  std::vector<std::size_t> offsets;
  for (const std::string& object : objects) {
    offsets.push_back(bytes.size());
    bytes += object;
  }
  const std::size_t tableOffset = bytes.size();
  for (const std::size_t offset : offsets)
    for (int i = 3; i >= 0; --i)
      bytes += static_cast<char>((offset >> (8 * i)) & 0xFF);
  const auto bigEndian64 = [&bytes](unsigned long long value) {
    for (int i = 7; i >= 0; --i)
      bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  bytes += std::string(6, '\0');
  bytes += static_cast<char>(4);  // offset size
  bytes += static_cast<char>(refSize);
  bigEndian64(objects.size());
  bigEndian64(0);
  bigEndian64(tableOffset);
  return bytes;
}

// An ASCII string object; from 15 characters on the length follows as an integer.
std::string asciiString(const std::string& text)
{
  if (text.size() < 15)
    return static_cast<char>(0x50 | text.size()) + text;
  return std::string("\x5F\x10") + static_cast<char>(text.size()) + text;
}

TEST(ModuleVersion, BinaryInfoPlist)
{
  // A dictionary of two keys (objects 1 and 2) with their values (3 and 4).
  const std::string dict = std::string("\xD2") + "\x01\x02\x03\x04";
  const std::string plist = binaryPlist(
      {dict, asciiString("CFBundleShortVersionString"), asciiString("CFBundleVersion"), asciiString("6.0.2"),
       std::string("\x10\x0B", 2)},  // the integer 11
      1);
  EXPECT_EQ(hx::io::extractVersionFromInfoPlist(writeInTestFolder("binary.plist", plist)), "6.0.2.11");
}

// An Info.plist with the version 1.2 after an entry of `depth` nested arrays.
std::string nestedArrays(int depth)
{
  std::string nested;
  for (int i = 0; i < depth; ++i)
    nested += "<array>";
  for (int i = 0; i < depth; ++i)
    nested += "</array>";
  return infoPlist("<key>x</key>" + nested + "<key>CFBundleShortVersionString</key><string>1</string>\n",
                   "<key>CFBundleVersion</key><string>2</string>\n");
}

TEST(ModuleVersion, DeeplyNestedPlistIsNotParsed)
{
  constexpr int kDepth = 200000;
  EXPECT_EQ(hx::io::extractVersionFromInfoPlist(writeInTestFolder("deep.plist", nestedArrays(kDepth))), ".");

  // Arrays of one element each, every one holding the next (references of 3 bytes).
  std::vector<std::string> objects;
  for (int i = 1; i < kDepth; ++i)
    objects.push_back(std::string("\xA1") + static_cast<char>(i >> 16) + static_cast<char>((i >> 8) & 0xFF) +
                      static_cast<char>(i & 0xFF));
  objects.push_back("\xA0");
  EXPECT_EQ(hx::io::extractVersionFromInfoPlist(writeInTestFolder("deep.bplist", binaryPlist(objects, 3))), ".");

  // A modest nesting is read.
  EXPECT_EQ(hx::io::extractVersionFromInfoPlist(writeInTestFolder("modest.plist", nestedArrays(100))), "1.2");
}

TEST(ModuleVersion, OwnExecutableHasTheBuiltVersion)
{
  const std::string own = fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(hx::platform::moduleSource().executablePath(), own);
  EXPECT_EQ(getModuleVersion(own), NORVALE_VERSION_STRING "." STRINGIFY(NORVALE_BUILD_NUMBER));
  // Compared byte for byte: another spelling of the same file is another path.
  EXPECT_EQ(getModuleVersion(own + "/"), "15.0.0.0");
}

using FakeOwnSource = norvale::testing::FakeModuleSource;

TEST(ModuleVersion, OwnVersionNeedsBothEntries)
{
  FakeOwnSource source;
  // The own path wins over the bundle it lies in (no Info.plist exists there).
  EXPECT_EQ(getModuleVersion(source.path), "3.1.4.15");
  source.buildNumber.reset();
  EXPECT_EQ(getModuleVersion(source.path), "15.0.0.0");
  source.buildNumber = "15";
  source.shortVersion.reset();
  EXPECT_EQ(getModuleVersion(source.path), "15.0.0.0");
  // A script is a script, even when it is the own path.
  source.path = writeInTestFolder("self.sh", "#version=9\n");
  EXPECT_EQ(getModuleVersion(source.path), "9");
}

TEST(ModuleVersion, UnknownOwnPathMatchesNoPath)
{
  FakeOwnSource source;
  source.path = "";
  EXPECT_EQ(getModuleVersion(""), "15.0.0.0");
}

TEST(ModuleVersion, ExecCollectsTheWholeOutput)
{
  EXPECT_EQ(hx::io::exec("/bin/echo", {"a", "b"}), "a b\n");
  EXPECT_EQ(hx::io::exec("echo", {}), "\n");  // found through PATH
  // Arguments reach the program as they are; no shell sees them.
  EXPECT_EQ(hx::io::exec("/bin/echo", {"$(id); `id` | x > y"}), "$(id); `id` | x > y\n");
  const std::string longText(5000, 'x');
  EXPECT_EQ(hx::io::exec("/bin/echo", {longText}), longText + "\n");
  // The exit status does not matter, only the output.
  EXPECT_EQ(hx::io::exec("/bin/sh", {"-c", "printf partial; exit 3"}), "partial");
}

TEST(ModuleVersion, ExecOfAMissingProgramIsError)
{
  EXPECT_EQ(hx::io::exec(norvale::testing::testFolder() + "/no-such-program", {}), "ERROR");
  EXPECT_EQ(hx::io::exec("no-such-program-anywhere", {"x"}), "ERROR");
}

TEST(ModuleVersion, Utf8CopyForTheCaller)
{
  EXPECT_EQ(hx::io::MYCFStringCopyUTF8String(nullptr), nullptr);
  EXPECT_EQ(hx::io::MYCFStringCopyUTF8String("bad \xC3("), nullptr);
  char* copy = hx::io::MYCFStringCopyUTF8String("Gr\xC3\xBC\xC3\x9F" "e");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "Gr\xC3\xBC\xC3\x9F" "e");
  std::free(copy);
}

}  // namespace
