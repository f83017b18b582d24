#include "startup/TiremStartModeConfig.h"

#include "startup/ProductInfo.h"

#include "CarriedOptions.h"

#include "Encrypt.h"
#include "command_line/commandLineInterface.h"
#include "delegate/SmartPtr.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/SerializationContext.h"
#include "remote_process/ProcessOptions.h"
#include "threading/ProcessOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

using tirem::TiremStartModeConfig;

SmartPtr<TiremStartModeConfig> read(const std::string& commandLine,
                                    norvale::TiremStartMode mode = TiremStartModeConfig::cNoStartMode)
{
  hx::commandLineInterface parser(commandLine);
  SmartPtr<TiremStartModeConfig> config(new TiremStartModeConfig);
  config->init(parser, mode);
  return config;
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(TiremStartModeConfig, ConstructedValues)
{
  const TiremStartModeConfig config;
  EXPECT_EQ(config.mStartMode, 0x800000);
  EXPECT_EQ(config.mUsageMode, 0);
  EXPECT_EQ(config.mConsole, 0);
  EXPECT_EQ(config.mStartPrivilege, norvale::UNDEFINED_PRIVILEGE_MODE);
  EXPECT_TRUE(config.mCompanyName.empty());
  EXPECT_TRUE(config.mPassedOptions.empty());
  EXPECT_EQ(TiremStartModeConfig::currentPrivileges(), norvale::STARTED_BY_USER_AS_INTERACTIVE);
}

TEST(TiremStartModeConfig, EmptyCommandLine)
{
  const SmartPtr<TiremStartModeConfig> config = read("");
  EXPECT_EQ(config->mStartMode, norvale::AsApplication);
  EXPECT_EQ(config->mUsageMode, 0);
  EXPECT_EQ(config->mStartPrivilege, norvale::STARTED_BY_USER_AS_INTERACTIVE);
  EXPECT_EQ(config->mCompanyName, "norvale software ag");
  EXPECT_EQ(config->mProductName, norvale::DefaultProductName);
  EXPECT_EQ(config->mConsole, 0);
  EXPECT_TRUE(config->mUpdateInfo.empty());
  EXPECT_TRUE(config->mFlashMovie.empty());
  EXPECT_TRUE(config->mFlashPlayer.empty());
  EXPECT_TRUE(config->mLogArguments.empty());
  EXPECT_TRUE(config->mPassedOptions.empty());

  const tirem::ProductInfo product(*config);
  EXPECT_EQ(product.getApplicationName(), std::string("norvale software ag.") + norvale::DefaultProductName);
  EXPECT_EQ(product.mOs, "osLinux");
  EXPECT_EQ(product.mFlavour, "release");
  EXPECT_EQ(product.mDemand, "undefined");
}

TEST(TiremStartModeConfig, StartModeByNameNumberOrArgument)
{
  const std::pair<const char*, norvale::TiremStartMode> cases[] = {
      {"--StartMode AsClient", norvale::AsClient},
      {"--StartMode 8", norvale::AsClient},
      {"--StartMode AsServiceRestarter", norvale::AsServiceRestarter},
      {"--StartMode asclient", norvale::AsApplication},
      {"--StartMode AsClient --StartMode AsPsExec", norvale::AsPsExec},
  };
  for (const auto& [line, mode] : cases) EXPECT_EQ(read(line)->mStartMode, mode) << line;
  EXPECT_EQ(read("--StartMode AsClient", norvale::AsPsExec)->mStartMode, norvale::AsPsExec);
  EXPECT_EQ(read("", norvale::AsPsExec)->mStartMode, norvale::AsPsExec);
  EXPECT_FALSE(read("--StartMode AsClient")->mPassedOptions.has("StartMode"));
}

TEST(TiremStartModeConfig, ReadsEachOptionAndKeepsTheOthers)
{
  const SmartPtr<TiremStartModeConfig> config =
      read("--ProductID acme \"the tool\" --updateInfo http://u/d.xml --UsageMode USB --startPrivilege 2 "
           "--FlashDllPath /p/player --FlashSwfFile /m/movie.swf --showConsole --enableLog 4 8 --suppressAssert "
           "--displayName Bob -x");
  EXPECT_EQ(config->mCompanyName, "acme");
  EXPECT_EQ(config->mProductName, "the tool");
  EXPECT_EQ(config->getApplicationName(), "acme.the tool");
  EXPECT_EQ(config->mUpdateInfo, "http://u/d.xml");
  EXPECT_EQ(config->mUsageMode, 1);
  EXPECT_EQ(config->mStartPrivilege, norvale::STARTED_BY_SERVICE_AS_INTERACTIVE);
  EXPECT_EQ(config->mFlashPlayer, "/p/player");
  EXPECT_EQ(config->mFlashMovie, "/m/movie.swf");
  EXPECT_EQ(config->mConsole, -1);
  EXPECT_EQ(config->mLogArguments, " --suppressAssert --enableLog 4 8 ");
  // Only what the configuration does not render itself is passed on.
  EXPECT_EQ(config->mPassedOptions.getAsCmdLine(), " --showConsole --displayName Bob -x");
  EXPECT_EQ(read("--startPrivilege UNDEFINED_PRIVILEGE_MODE")->mStartPrivilege,
            norvale::STARTED_BY_USER_AS_INTERACTIVE);
}

TEST(TiremStartModeConfig, RendersPiecesInOrder)
{
  const SmartPtr<TiremStartModeConfig> config = read("--StartMode AsClient --suppressAssert --displayName Bob");
  EXPECT_EQ(config->getAsCmdLine(),
            " --StartMode AsClient  --UsageMode 0 --ProductID \"norvale software ag\" \"com.norvale.client\""
            " --startPrivilege STARTED_BY_USER_AS_INTERACTIVE  --suppressAssert --displayName Bob");

  const SmartPtr<TiremStartModeConfig> full = read("--updateInfo u --FlashDllPath p --FlashSwfFile m --ProductID a b");
  EXPECT_EQ(full->getAsCmdLine(),
            " --StartMode AsApplication  --UsageMode 0 --updateInfo \"u\"  --ProductID \"a\" \"b\" --FlashDllPath \"p\""
            " --FlashSwfFile \"m\" --startPrivilege STARTED_BY_USER_AS_INTERACTIVE ");

  TiremStartModeConfig unnamed;
  unnamed.mStartMode = static_cast<norvale::TiremStartMode>(3);
  EXPECT_EQ(unnamed.getAsCmdLine().rfind(" --StartMode unknown TiremStartMode id (3)  --UsageMode 0", 0), 0u);
}

TEST(TiremStartModeConfig, PassedOnValuesOneLetterOptionsAndConsole)
{
  const SmartPtr<TiremStartModeConfig> config = read("--AssetPath \"/a b/c\" -x --showConsole 1");
  const std::string line = config->getAsCmdLine();
  EXPECT_NE(line.find(" --AssetPath \"/a b/c\" -x"), std::string::npos) << line;
  // Once by itself and once among the passed-on options.
  EXPECT_EQ(occurrences(line, " --showConsole 1"), 2u) << line;
  EXPECT_EQ(read(line)->mConsole, 1);
}

TEST(TiremStartModeConfig, ExclusionBitsAndNames)
{
  const SmartPtr<TiremStartModeConfig> config =
      read("--FlashDllPath /p --FlashSwfFile /m --displayName Bob --AssetPath /a -V");
  const std::string all = config->getAsCmdLine();
  for (const char* part :
       {"--FlashDllPath", "--FlashSwfFile", "--startPrivilege", "--displayName", "--AssetPath", " -V"})
    EXPECT_NE(all.find(part), std::string::npos) << part;

  struct Case {
    int segments;
    std::vector<std::string> names;
    std::vector<const char*> gone;
    std::vector<const char*> kept;
  };
  const Case cases[] = {
      {TiremStartModeConfig::ExcludeFlashPaths, {}, {"--FlashDllPath", "--FlashSwfFile"}, {"--startPrivilege", " -V"}},
      {TiremStartModeConfig::ExcludeStartPrivilege, {}, {"--startPrivilege"}, {"--FlashDllPath", "--displayName"}},
      {TiremStartModeConfig::ExcludePassedOptions, {}, {"--displayName", "--AssetPath", " -V"}, {"--startPrivilege"}},
      {TiremStartModeConfig::ExcludeBuiltInCommands, {}, {" -V"}, {"--displayName", "--AssetPath"}},
      {0, {"AssetPath", "V"}, {"--AssetPath", " -V"}, {"--displayName", "--FlashDllPath"}},
  };
  for (const Case& c : cases) {
    const std::string line = config->getAsCmdLine_Excluding(c.segments, c.names);
    for (const char* part : c.gone) EXPECT_EQ(line.find(part), std::string::npos) << c.segments << ": " << part;
    for (const char* part : c.kept) EXPECT_NE(line.find(part), std::string::npos) << c.segments << ": " << part;
  }
}

TEST(TiremStartModeConfig, ChildReadsBackTheRenderedConfiguration)
{
  const SmartPtr<TiremStartModeConfig> parent =
      read("--StartMode AsClient --ProductID acme \"the tool\" --updateInfo \"http://u/a b.xml\" --UsageMode USB "
           "--startPrivilege STARTED_BY_SERVICE_AS_NON_INTERACTIVE --FlashDllPath \"/p/a player\" --FlashSwfFile /m "
           "--showConsole 2 --enableLog 4 16 --displayName \"Bob Smith\" -x");
  const SmartPtr<TiremStartModeConfig> child = read(parent->getAsCmdLine());
  EXPECT_EQ(child->mStartMode, parent->mStartMode);
  EXPECT_EQ(child->mUsageMode, 1);
  EXPECT_EQ(child->mCompanyName, "acme");
  EXPECT_EQ(child->mProductName, "the tool");
  EXPECT_EQ(child->mUpdateInfo, "http://u/a b.xml");
  EXPECT_EQ(child->mStartPrivilege, norvale::STARTED_BY_SERVICE_AS_NON_INTERACTIVE);
  EXPECT_EQ(child->mFlashPlayer, "/p/a player");
  EXPECT_EQ(child->mFlashMovie, "/m");
  EXPECT_EQ(child->mConsole, 2);
  EXPECT_EQ(child->mLogArguments, parent->mLogArguments);
  // "showConsole" stays among the passed-on options and is rendered by
  // itself as well, so the child holds it once more.
  hx::CommandList passedByParent(parent->mPassedOptions);
  hx::CommandList passedToChild(child->mPassedOptions);
  passedByParent.erase("showConsole");
  passedToChild.erase("showConsole");
  EXPECT_EQ(passedToChild.getAsCmdLine(), " --displayName \"Bob Smith\" -x");
  EXPECT_EQ(passedToChild.getAsCmdLine(), passedByParent.getAsCmdLine());
  EXPECT_EQ(child->getAsCmdLine_Excluding(0, {"showConsole"}), parent->getAsCmdLine_Excluding(0, {"showConsole"}));
}

TEST(TiremStartModeConfig, DoubleQuotesInValuesAreDropped)
{
  TiremStartModeConfig parent;
  parent.mStartMode = norvale::AsClient;
  parent.mCompanyName = "ac\"me";
  parent.mProductName = "tool\" --StartMode \"AsPsExec";
  parent.mUpdateInfo = "http://u/\"x";
  parent.mFlashPlayer = "/p\"q";
  const std::string line = parent.getAsCmdLine();
  EXPECT_EQ(line.find("ac\"me"), std::string::npos) << line;
  const SmartPtr<TiremStartModeConfig> child = read(line);
  EXPECT_EQ(child->mStartMode, norvale::AsClient);
  EXPECT_EQ(child->mCompanyName, "acme");
  EXPECT_EQ(child->mProductName, "tool --StartMode AsPsExec");
  EXPECT_EQ(child->mUpdateInfo, "http://u/x");
  EXPECT_EQ(child->mFlashPlayer, "/pq");
  EXPECT_TRUE(child->mPassedOptions.empty()) << child->mPassedOptions.getAsCmdLine();
}

TEST(TiremStartModeConfig, ProcessOptionsAndTheRunAsMode)
{
  TiremStartModeConfig config;
  const hx::threading::ProcessOptions& defaults = config.getProcessOptions();
  EXPECT_EQ(defaults.mApplicationFlags, 1u);
  EXPECT_EQ(defaults.mConsoleSession, hx::threading::CurrentSessionId);
  EXPECT_EQ(defaults.mDesktop, "WinSta0\\Default");
  EXPECT_EQ(defaults.mElevationType, 1);
  EXPECT_TRUE(defaults.mExecutable.empty());
  EXPECT_TRUE(defaults.mPassword.empty());

  hx::threading::ProcessOptions options("/bin/tool", "-a \"b c\"", hx::threading::CreationFlagsNone,
                                        hx::threading::SessionId1, "desk", "/w", "user", "domain", "secret",
                                        hx::threading::ElevationTypeDefault, 1, 2, 3);
  config.copyProcessOptions(options);
  EXPECT_EQ(config.mStartMode, TiremStartModeConfig::cNoStartMode);
  EXPECT_EQ(config.getProcessOptions().mUser, "user");

  TiremStartModeConfig runAs;
  runAs.init(options);
  EXPECT_EQ(runAs.mStartMode, norvale::AsRunAs);
  EXPECT_EQ(runAs.getProcessOptions().mWorkingDir, "/w");
  EXPECT_EQ(runAs.getProcessOptions().mCommandLine, options.mCommandLine);
  // The start mode, the run-as text in its own quotes, and nothing else
  // but the usage mode, two empty product texts, the undefined privilege
  // and the blank of the empty passed-on options.
  const std::string line = runAs.getAsCmdLine();
  const std::string head = " --StartMode AsRunAs \"";
  const std::string tail = "\" --UsageMode 0 --ProductID \"\" \"\" --startPrivilege UNDEFINED_PRIVILEGE_MODE ";
  ASSERT_GT(line.size(), head.size() + tail.size()) << line;
  EXPECT_EQ(line.substr(0, head.size()), head) << line;
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
  const std::string text = line.substr(head.size(), line.size() - head.size() - tail.size());
  EXPECT_EQ(hx::decrypt(text), tirem::processOptionsAsString(options));
  EXPECT_EQ(line.find("secret"), std::string::npos);

  // Without its second value the run-as mode keeps the default options.
  const SmartPtr<TiremStartModeConfig> bare = read("--StartMode AsRunAs");
  EXPECT_EQ(bare->mStartMode, norvale::AsRunAs);
  EXPECT_EQ(bare->getProcessOptions().mDesktop, "WinSta0\\Default");
  EXPECT_TRUE(bare->getProcessOptions().mCommandLine.empty());
}

TEST(TiremStartModeConfig, RegistersTheOptionsWithTheirHelpTexts)
{
  hx::commandLineInterface parser("");
  TiremStartModeConfig::initCommandLine(parser);
  const std::pair<const char*, const char*> helps[] = {
      {"StartMode",
       "Defines the tirem start mode.\n@param1: start mode.\n@param2: nur nötig, wenn als runAs gestartet wird. Sind "
       "dann die kodierten Argumente für runAs"},
      {"startPrivilege",
       "Defines the tirem start privilege.\n@param1: privilege, eines aus PrivilegeOfProcess.\nWenn hier "
       "UNDEFINED_PRIVILEGE_MODE übergeben wird, dann versucht die Klasse den Mode\nselbst zu ermitteln. Hier "
       "werden aber vor allem die Service-Start Modi nicht sicher erkannt! \n"},
      {"displayName", "pre sets the display name of the LoggedOnuser.\n@param1: name to be used."},
      {"UsageMode", "Defines the tirem usage mode.\n@param1: usage mode (STANDARD|USB). Default: STANDARD"},
      {"updateInfo",
       "Defines the location of the xml document, providing update information and the necessary type of the "
       "update."},
      {"ProductID",
       "Describes the product itself (company + product name).\nNote: several paths and registry keys are built "
       "from CompanyName + ProductName! So, if they are\nnot given not all tirm features might work. "},
      {"AssetPath", "Path to the assets directory. Here it expects all swf+html stuff for the\nstart process."},
      {"SplashScreenProperty",
       "Name of an persistent SharedPorperty , that observes the lifecycle of the \nresponsible Start Up Html "
       "Screen and faces application."},
      {"FlashDllPath", "Path fo the flash player to use."},
      {"showConsole", "if given, it opens an output console window, independend from log config."},
  };
  for (const auto& [name, help] : helps) {
    ASSERT_TRUE(parser.hasArgument(name)) << name;
    std::ostringstream printed;
    parser.printHelp(printed, name);
    std::string indented = "    ";
    for (const char* c = help; *c; ++c) indented += *c == '\n' ? std::string("\n    ") : std::string(1, *c);
    EXPECT_NE(printed.str().find(indented), std::string::npos) << name << ":\n" << printed.str();
  }
  for (const char* name : {"enableLog", "sessionLogPath", "suppressAssert"}) EXPECT_TRUE(parser.hasArgument(name));
  EXPECT_FALSE(parser.hasArgument("FlashSwfFile"));
}

// Options with every field the run-as text carries set, a password and
// double quotes in the command line among them.
hx::threading::ProcessOptions runAsOptions()
{
  hx::threading::ProcessOptions options("", "", hx::threading::CreationFlagsNone, hx::threading::SessionId2, "desk",
                                        "/w d", "user", "domain", "s3cret\"pw", hx::threading::ElevationTypeDefault,
                                        4, 5, 6);
  options.mExecutable = "/opt/a b/tool";
  options.mCommandLine = "tool -t \"a b\" --x='y'";
  options.mElevationType = static_cast<hx::threading::VISTA_ELEVATION_TYPE>(2);
  return options;
}

// The ten fields the run-as text carries, the password expected empty.
void expectCarriedWithoutPassword(const hx::threading::ProcessOptions& got, const hx::threading::ProcessOptions& sent)
{
  tirem::testing::expectCarriedFields(got, sent, "");
}

void expectDefaults(const hx::threading::ProcessOptions& options)
{
  EXPECT_EQ(options.mConsoleSession, hx::threading::CurrentSessionId);
  EXPECT_EQ(options.mDesktop, "WinSta0\\Default");
  EXPECT_EQ(options.mApplicationFlags, hx::threading::CreationFlagsDefault);
  EXPECT_EQ(options.mElevationType, hx::threading::ElevationTypeDefault);
  EXPECT_TRUE(options.mExecutable.empty() && options.mCommandLine.empty() && options.mWorkingDir.empty() &&
              options.mUser.empty() && options.mDomain.empty() && options.mPassword.empty());
}

TEST(TiremStartModeConfig, RunAsTextCarriesTheOptionsButNoPassword)
{
  const hx::threading::ProcessOptions sent = runAsOptions();
  TiremStartModeConfig parent;
  parent.init(sent);
  const std::string text = parent.processOptionsAsBase64String();
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.rfind(std::string("\"") + hx::cEncryptMarker, 0), 0u) << text;
  EXPECT_EQ(text.back(), '"');

  const std::string scrambled = text.substr(1, text.size() - 2);
  const std::string plain = hx::decrypt(scrambled);
  EXPECT_EQ(plain, tirem::processOptionsAsString(sent));
  EXPECT_EQ(plain.find('"'), std::string::npos) << plain;
  EXPECT_NE(plain.find('\x08'), std::string::npos) << plain;
  // Backspaces back to double quotes give the record's XML, less the password.
  service::remote_process::ProcessOptions record(sent);
  record.mOptions.mPassword.clear();
  std::string xml;
  sl::asUrpXml(record)->mXml.peek(xml);
  std::string restored = plain;
  std::replace(restored.begin(), restored.end(), '\x08', '"');
  EXPECT_EQ(restored, xml);
  EXPECT_EQ(plain.find("s3cret"), std::string::npos) << plain;
  // The parent keeps its own password.
  EXPECT_EQ(parent.getProcessOptions().mPassword, "s3cret\"pw");

  TiremStartModeConfig child;
  child.initProcessOptions(scrambled);
  expectCarriedWithoutPassword(child.getProcessOptions(), sent);
  EXPECT_EQ(child.getProcessOptions().mMatchValue1, 0u);
  EXPECT_EQ(child.mStartMode, TiremStartModeConfig::cNoStartMode);
}

TEST(TiremStartModeConfig, UnreadableRunAsTextGivesTheDefaultOptions)
{
  const std::string cases[] = {
      "",
      "not a run-as text",
      std::string(hx::cEncryptMarker) + "AAECAwQFBgcICQoLDA0ODw==",
      hx::encrypt("<Msg><Val type=\x08xs:string\x08 val=\x08x\x08/></Msg>", 7u),
      hx::encrypt("<Msg><Val type=\x08ProcessOptions\x08 isComplex=\x08true\x08><Val val=\x08x\x08/>", 7u),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    TiremStartModeConfig config;
    config.copyProcessOptions(runAsOptions());
    config.initProcessOptions(text);
    expectDefaults(config.getProcessOptions());
  }
}

TEST(TiremStartModeConfig, ChildAndGrandchildReadBackTheRunAsConfiguration)
{
  const hx::threading::ProcessOptions sent = runAsOptions();
  const SmartPtr<TiremStartModeConfig> parent =
      read("--ProductID acme tool --UsageMode USB --displayName \"Bob S\" -x");
  parent->init(sent);
  const std::string line = parent->getAsCmdLine();
  EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;

  const SmartPtr<TiremStartModeConfig> child = read(line);
  const std::string childLine = child->getAsCmdLine();
  const SmartPtr<TiremStartModeConfig> grandchild = read(childLine);
  for (const TiremStartModeConfig* c : {child.get(), grandchild.get()}) {
    EXPECT_EQ(c->mStartMode, norvale::AsRunAs);
    EXPECT_EQ(c->mUsageMode, 1);
    EXPECT_EQ(c->mCompanyName, "acme");
    EXPECT_EQ(c->mProductName, "tool");
    EXPECT_EQ(c->mStartPrivilege, parent->mStartPrivilege);
    EXPECT_EQ(c->mPassedOptions.getAsCmdLine(), " --displayName \"Bob S\" -x");
    expectCarriedWithoutPassword(const_cast<TiremStartModeConfig*>(c)->getProcessOptions(), sent);
  }
  // Both render the same configuration; only the scrambling differs.
  auto withoutRunAsText = [](const std::string& text) {
    const std::size_t open = text.find('"'), close = text.find('"', open + 1);
    return text.substr(0, open) + text.substr(close + 1);
  };
  EXPECT_EQ(withoutRunAsText(childLine), withoutRunAsText(line));
}

}  // namespace
