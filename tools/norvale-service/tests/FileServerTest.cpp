// The web server's files as the updaters, the tool deployment and the
// picture and HTML windows fetch them: descriptions plain and zipped over
// HTTP and HTTPS, Ed25519 signatures beside them (checked with openssl) and
// their faults, the fixture folder's bounds, redirects as curl follows
// them, scripted answers, the trickle, the avatar service, the default
// pictures, and the names the SOCKS5 front resolves.
#include "support/AssetServiceTest.h"
#include "files/FileServer.h"
#include "support/ServiceProcess.h"
#include "support/TestHttpClient.h"
#include "support/TestLineClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

using namespace std::chrono_literals;
using nsvc::test::ClientResponse;
using nsvc::test::TestHttpClient;
using nsvc::test::ToolResult;
using nsvc::test::runTool;

namespace {

const std::string kDescription = R"(<?xml version="1.0"?><update><package name="client" version="2.1.0.7"/></update>)";

// The width and height in a PNG's header; {0, 0} for anything else.
std::pair<unsigned, unsigned> pngSize(const std::string& bytes)
{
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  const auto number = [&](std::size_t at) {
    unsigned value = 0;
    for (std::size_t i = at; i < at + 4; ++i)
      value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
  };
  return {number(16), number(20)};
}

class FileServerTest : public nsvc::test::AssetServiceTest {
protected:
  void SetUp() override
  {
    writeFixture("update/description.xml", kDescription);
    writeFixture("tool/config.xml", "<tools><tool name=\"viewer\"/></tools>");
    writeFixture("pages/notice.html",
                 R"(<html><head><meta name="width" content="420"><meta name="title" content="Hinweis"></head></html>)");
    start();
  }

  ClientResponse get(const std::string& target, bool secure = false)
  {
    TestHttpClient client(secure ? service_->httpsPort() : service_->httpPort(), secure ? pki_.caFile : "");
    return client.request("GET", target, "", "");
  }
  void script(const std::string& fields)
  {
    ASSERT_EQ(command(R"({"cmd":"files.set",)" + fields + "}"), R"({"ok":true})") << fields;
  }
  // openssl's verdict on `signature` over the fixture file `path`.
  bool verifies(const std::string& path, const std::string& signature)
  {
    const std::string file = folder_ + "/signature.bin";
    std::ofstream(file, std::ios::binary) << signature;
    const ToolResult result = runTool({"openssl", "pkeyutl", "-verify", "-pubin", "-inkey", publicKeyFile_, "-rawin",
                                       "-in", fixturePath(path), "-sigfile", file});
    return result.exitCode == 0 && result.output.find("Signature Verified Successfully") != std::string::npos;
  }
  std::string httpUrl(const std::string& path) { return "http://127.0.0.1:" + std::to_string(service_->httpPort()) + path; }
  std::string httpsUrl(const std::string& path)
  {
    return "https://127.0.0.1:" + std::to_string(service_->httpsPort()) + path;
  }
};

TEST_F(FileServerTest, ServesDescriptionsPlainAndZippedOverHttpAndHttps)
{
  const std::string archive = fixturePath("update/description.zip");
  ASSERT_EQ(runTool({"python3", "-c",
                     "import sys, zipfile\n"
                     "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                     "    z.write(sys.argv[2], 'description.xml')\n"
                     "    z.comment = b'2.1.0.7'\n",
                     archive, fixturePath("update/description.xml")})
              .exitCode,
            0);
  ASSERT_EQ(runTool({"sh", "-c", "echo 3.0.0.1 | zip -q -j -z \"$0\" \"$1\"", fixturePath("tool/viewer.zip"),
                     fixturePath("tool/config.xml")})
              .exitCode,
            0);
  std::ifstream zipped(archive, std::ios::binary);
  const std::string zipBytes((std::istreambuf_iterator<char>(zipped)), std::istreambuf_iterator<char>());
  std::ifstream tool(fixturePath("tool/viewer.zip"), std::ios::binary);
  const std::string toolBytes((std::istreambuf_iterator<char>(tool)), std::istreambuf_iterator<char>());
  ASSERT_EQ(toolBytes.substr(toolBytes.size() - 7), "3.0.0.1") << "the comment closes the archive";

  for (const bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "https" : "http");
    const ClientResponse plain = get("/update/description.xml?nocache=1", secure);
    EXPECT_EQ(plain.status, 200u);
    EXPECT_EQ(plain.body, kDescription);
    EXPECT_EQ(plain.header("Content-Type"), "application/xml");
    const ClientResponse zip = get("/update/description.zip", secure);
    EXPECT_EQ(zip.status, 200u);
    EXPECT_EQ(zip.body, zipBytes) << "served as it is, not unpacked";
    EXPECT_EQ(zip.header("Content-Type"), "application/zip");
    EXPECT_EQ(get("/tool/viewer.zip", secure).body, toolBytes);
    EXPECT_EQ(get("/tool/config.xml", secure).body, "<tools><tool name=\"viewer\"/></tools>");
  }
  const ClientResponse page = get("/pages/notice.html");
  EXPECT_EQ(page.header("Content-Type"), "text/html");
  EXPECT_NE(page.body.find(R"(<meta name="width" content="420">)"), std::string::npos);
}

TEST_F(FileServerTest, SignaturesVerifyWithOpensslAndEachFaultShows)
{
  const ClientResponse signature = get("/update/description.xml.sig");
  ASSERT_EQ(signature.status, 200u);
  EXPECT_EQ(signature.body.size(), 64u);
  EXPECT_TRUE(verifies("update/description.xml", signature.body));
  EXPECT_FALSE(verifies("tool/config.xml", signature.body)) << "a signature is of its own file";
  EXPECT_TRUE(verifies("tool/config.xml", get("/tool/config.xml.sig", true).body));

  script(R"("path":"/update/description.xml","signature":"missing")");
  EXPECT_EQ(get("/update/description.xml.sig").status, 404u);
  script(R"("path":"/update/description.xml","signature":"wrong")");
  const ClientResponse wrong = get("/update/description.xml.sig");
  EXPECT_EQ(wrong.body.size(), 64u);
  EXPECT_FALSE(verifies("update/description.xml", wrong.body));
  script(R"("path":"/update/description.xml","signature":"other","signatureOf":"/tool/config.xml")");
  const ClientResponse other = get("/update/description.xml.sig");
  EXPECT_FALSE(verifies("update/description.xml", other.body));
  EXPECT_TRUE(verifies("tool/config.xml", other.body));
  EXPECT_EQ(get("/update/description.xml").body, kDescription) << "the file itself is untouched";
  EXPECT_EQ(get("/update/none.xml.sig").status, 404u);
}

TEST_F(FileServerTest, ServesNothingOutsideTheFixtureFolder)
{
  std::filesystem::create_symlink(folder_ + "/signing.pem", fixturePath("out"));
  std::filesystem::create_directory_symlink(folder_, fixturePath("outdir"));
  std::filesystem::create_symlink(fixturePath("update/description.xml"), fixturePath("inside.xml"));
  const std::pair<std::string, unsigned> cases[] = {
    {"/../signing.pem", 404},
    {"/%2e%2e/signing.pem", 404},
    {"/update/..%2f..%2fsigning.pem", 404},
    {"/update/%2E%2E/../signing.pem", 404},
    {"/out", 404},
    {"/out.sig", 404},
    {"/outdir/signing.pem", 404},
    {"/update", 404},
    {"/update/", 404},
    {"/update/description.xml%00.png", 404},
    {"/bad%zz", 400},
    {"/inside.xml", 200},
    {"/update/../update/description.xml", 404},
  };
  for (const auto& [target, status] : cases) {
    const ClientResponse answer = get(target);
    EXPECT_EQ(answer.status, status) << target;
    EXPECT_EQ(answer.body.find("PRIVATE KEY"), std::string::npos) << target;
  }
}

TEST_F(FileServerTest, RedirectsAsCurlFollowsThem)
{
  script(R"("path":"/r/absolute","location":")" + httpUrl("/update/description.xml") + R"(")");
  script(R"("path":"/r/relative","status":301,"location":"../update/description.xml")");
  script(R"("path":"/r/loop","location":"/r/loop")");
  script(R"("path":"/r/file","status":307,"location":"file:///etc/hostname")");
  script(R"("path":"/r/secure","location":")" + httpsUrl("/update/description.xml") + R"(")");
  script(R"("path":"/r/plain","status":308,"location":")" + httpUrl("/tool/config.xml") + R"(")");
  struct Case {
    std::string url;
    int exitCode;
    std::string written;  // "<status> <final URL>"
  };
  const Case cases[] = {
    {httpUrl("/r/absolute"), 0, "200 " + httpUrl("/update/description.xml")},
    {httpUrl("/r/relative"), 0, "200 " + httpUrl("/update/description.xml")},
    {httpUrl("/r/loop"), 47, "302 " + httpUrl("/r/loop")},
    {httpUrl("/r/file"), 1, "307 file:///etc/hostname"},
    {httpUrl("/r/secure"), 0, "200 " + httpsUrl("/update/description.xml")},
    {httpsUrl("/r/plain"), 0, "200 " + httpUrl("/tool/config.xml")},
  };
  for (const auto& test : cases) {
    const ToolResult result = runTool({"curl", "-sS", "-L", "--max-redirs", "5", "--cacert", pki_.caFile, "-o",
                                       "/dev/null", "-w", "%{http_code} %{url_effective}", test.url});
    EXPECT_EQ(result.exitCode, test.exitCode) << test.url << ": " << result.errors;
    EXPECT_EQ(result.output, test.written) << test.url;
  }
  const ClientResponse answer = get("/r/relative");
  EXPECT_EQ(answer.status, 301u);
  EXPECT_EQ(answer.header("Location"), "../update/description.xml") << "the location goes out as it is";
}

TEST_F(FileServerTest, ScriptedStatusesEmptyBodiesAndTheTrickle)
{
  script(R"("path":"/update/description.xml","status":500)");
  script(R"("path":"/tool/config.xml","empty":true)");
  EXPECT_EQ(get("/update/description.xml").status, 500u);
  const ClientResponse empty = get("/tool/config.xml");
  EXPECT_EQ(empty.status, 200u);
  EXPECT_EQ(empty.body, "");
  EXPECT_EQ(empty.header("Content-Length"), "0");
  EXPECT_EQ(get("/missing.zip").status, 404u);
  script(R"("path":"/missing.zip","status":404)");
  EXPECT_EQ(get("/missing.zip").status, 404u);

  // 6000 bytes a second, a tenth of a second's worth at a time: 3000 bytes
  // take at least four pauses of 100 ms.
  std::string slow;
  for (int i = 0; i < 3000; ++i)
    slow += static_cast<char>('0' + i % 10);
  writeFixture("update/slow.zip", slow);
  script(R"("path":"/update/slow.zip","bytesPerSecond":6000)");
  const auto before = std::chrono::steady_clock::now();
  const ClientResponse trickled = get("/update/slow.zip");
  EXPECT_GE(std::chrono::steady_clock::now() - before, 390ms);
  EXPECT_EQ(trickled.body, slow);

  script(R"("path":"/update/generated.bin","generatedBytes":100000)");
  const ClientResponse generated = get("/update/generated.bin");
  ASSERT_EQ(generated.body.size(), 100000u);
  for (std::size_t at : {0u, 4095u, 4096u, 99999u})
    EXPECT_EQ(generated.body[at], nsvc::generatedByte(at)) << at;
}

TEST_F(FileServerTest, TheAvatarServiceAnswersAsScripted)
{
  writeFixture("pictures/known.png", "\x89PNG fixture picture");
  const std::string known(32, 'a'), redirected(32, 'b'), garbage(32, 'c'), missing(32, 'd'), slow(32, 'e');
  ASSERT_EQ(command(R"({"cmd":"avatar.set","digest":")" + known + R"(","file":"/pictures/known.png"})"), R"({"ok":true})");
  ASSERT_EQ(command(R"({"cmd":"avatar.set","digest":")" + redirected + R"(","kind":"redirect"})"), R"({"ok":true})");
  ASSERT_EQ(command(R"({"cmd":"avatar.set","digest":")" + garbage + R"(","kind":"garbage"})"), R"({"ok":true})");
  ASSERT_EQ(command(R"({"cmd":"avatar.set","digest":")" + missing + R"(","kind":"notFound"})"), R"({"ok":true})");
  ASSERT_EQ(command(R"({"cmd":"avatar.set","digest":")" + slow + R"(","delayMs":300})"), R"({"ok":true})");
  const std::string link = "http://127.0.0.1:8080/function-url/product/resources/supporter_logo_70x70.png?x=1&y=%41";

  EXPECT_EQ(get("/avatar/" + known + "?d=" + link).body, "\x89PNG fixture picture");
  const ClientResponse moved = get("/avatar/" + redirected + "?d=" + link);
  EXPECT_EQ(moved.status, 302u);
  EXPECT_EQ(moved.header("Location"), link) << "the d link unchanged";
  const ClientResponse bad = get("/avatar/" + garbage + "?d=mm");
  EXPECT_EQ(bad.status, 200u);
  EXPECT_EQ(pngSize(bad.body), (std::pair{0u, 0u}));
  EXPECT_EQ(get("/avatar/" + missing + "?d=mm").status, 404u);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(pngSize(get("/avatar/" + slow).body), (std::pair{80u, 80u}));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 300ms);

  // Unscripted, like the real service: the caller's default link, or a picture.
  const std::string other(32, 'f');
  EXPECT_EQ(get("/avatar/" + other + "?d=" + link).header("Location"), link);
  // Encoded as one query value, the link is decoded once.
  const std::string encoded = "http%3A%2F%2F127.0.0.1%3A8080%2Ffunction-url%2Fproduct%2Fresources%2F"
                              "supporter_logo_70x70.png%3Fx%3D1%26y%3D%2541";
  EXPECT_EQ(get("/avatar/" + other + "?d=" + encoded).header("Location"), link);
  EXPECT_EQ(pngSize(get("/avatar/" + other + "?d=mm").body), (std::pair{80u, 80u}));
  EXPECT_EQ(command(R"({"cmd":"avatar.set","digest":"ABC"})").substr(0, 11), R"({"ok":false)");
}

TEST_F(FileServerTest, DefaultPicturesUnlessTheFolderHasTheirs)
{
  const std::string base = "/function-url/product/resources/";
  EXPECT_EQ(pngSize(get(base + "supporter_logo_70x70.png").body), (std::pair{70u, 70u}));
  EXPECT_EQ(pngSize(get(base + "supporter_logo_92x92.png", true).body), (std::pair{92u, 92u}));
  EXPECT_EQ(pngSize(get(base + "supporter_logo.png").body), (std::pair{80u, 80u}));
  EXPECT_NE(pngSize(get(base + "firmen_logo.png").body).first, 0u);
  EXPECT_NE(pngSize(get(base + "fixed_supporter.png").body).first, 0u);
  for (const char* name : {"supporter_logo_70x71.png", "supporter_logo_0x0.png", "supporter_logo_x.png", "other.png"})
    EXPECT_EQ(get(base + name).status, 404u) << name;
  writeFixture("function-url/product/resources/firmen_logo.png", "company's own");
  EXPECT_EQ(get(base + "firmen_logo.png").body, "company's own");
}

TEST_F(FileServerTest, TheSocks5FrontReachesTheBucketAndTheAvatarHosts)
{
  writeFixture("pictures/logo.png", "logo bytes");
  ASSERT_EQ(command(R"({"cmd":"s3.seed","key":"company-logo","file":"/pictures/logo.png"})"), R"({"ok":true})");
  const std::string proxy = "127.0.0.1:" + std::to_string(service_->socks5Port());
  const auto fetch = [&](const std::string& url) {
    return runTool({"curl", "-sS", "--max-time", "10", "--socks5-hostname", proxy, "-w", "\n%{http_code}", url});
  };
  const ToolResult services = fetch("http://127.0.0.1:8080/services.json");
  EXPECT_NE(services.output.find(R"("s3BucketUrl","norvale-local.s3.nsvc.test","s3BucketName","norvale-local")"),
            std::string::npos)
    << services.output;
  EXPECT_EQ(fetch("http://norvale-local.s3.nsvc.test/company-logo").output, "logo bytes\n200");
  EXPECT_EQ(fetch("http://s3.nsvc.test/norvale-local/company-logo").output, "logo bytes\n200");
  const ToolResult avatar = fetch("http://avatar.nsvc.test/avatar/" + std::string(32, '0') + "?d=mm");
  EXPECT_EQ(avatar.output.substr(avatar.output.size() - 4), "\n200") << avatar.errors;
  EXPECT_EQ(fetch("https://avatar.nsvc.test/tool/config.xml").exitCode, 60) << "our authority names 127.0.0.1 only";
  EXPECT_NE(fetch("http://elsewhere.test/").exitCode, 0) << "no other name is looked up";
}

// A road that leads the picture services' real names to the HTTP listener
// (`make run`'s host list) names them as avatar hosts: each is answered
// there and reached through the SOCKS5 front, from Gravatar's default link
// to the default picture it leads to; a name not given, the default
// "avatar.nsvc.test" among them, is not.
class AvatarHostsTest : public nsvc::test::AssetServiceTest {};

TEST_F(AvatarHostsTest, EveryNameGivenIsAnsweredAndNoOther)
{
  config_.avatarHosts = {"www.gravatar.com", "www.norvale.de"};
  start();
  const std::string picture = "http://www.norvale.de/function-url/product/resources/supporter_logo_70x70.png";
  const std::string encoded = "http%3A%2F%2Fwww.norvale.de%2Ffunction-url%2Fproduct%2Fresources%2F"
                              "supporter_logo_70x70.png";
  const std::string gravatar = "http://www.gravatar.com/avatar/" + std::string(32, '0') + "?d=" + encoded;
  const ToolResult moved = curl(service_->httpPort(), {"-o", "/dev/null", "-w", "%{http_code} %{redirect_url}", gravatar});
  EXPECT_EQ(moved.output, "302 " + picture) << moved.errors;
  const std::string file = folder_ + "/picture.png";
  const ToolResult followed = curl(service_->httpPort(), {"-L", "-o", file, "-w", "%{http_code}", gravatar});
  EXPECT_EQ(followed.output, "200") << followed.errors;
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(pngSize(bytes), (std::pair{70u, 70u}));
  EXPECT_EQ(curl(service_->httpPort(), {"-o", "/dev/null", "-w", "%{http_code}", "http://avatar.nsvc.test/"}).output,
            "421");

  const std::string proxy = "127.0.0.1:" + std::to_string(service_->socks5Port());
  const ToolResult front = runTool({"curl", "-sS", "--max-time", "10", "--socks5-hostname", proxy, "-o", "/dev/null",
                                    "-w", "%{http_code}", picture});
  EXPECT_EQ(front.output, "200") << front.errors;
  EXPECT_NE(runTool({"curl", "-sS", "--max-time", "10", "--socks5-hostname", proxy, "http://avatar.nsvc.test/"})
                .exitCode,
            0)
      << "a name not given is not looked up";
}

}  // namespace

namespace {

// The peak resident memory of a process, in KiB (VmHWM); 0 when unknown.
std::size_t peakMemoryKiB(pid_t pid)
{
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stoul(line.substr(6));
  return 0;
}

TEST(FileServerStreaming, ALargeGeneratedBodyStreamsWithinBoundedMemory)
{
  constexpr std::uint64_t kBody = 256ull * 1024 * 1024;
  constexpr std::size_t kPiece = 1024 * 1024;
  nsvc::test::ServiceProcess service(NORVALE_SERVICE_EXE, {"--rpc-port", "-1", "--web-port", "-1", "--socks5-port", "-1",
                                                            "--relay-port", "-1", "--s3-port", "-1"});
  ASSERT_TRUE(service.started());
  ASSERT_EQ(service.command(R"({"cmd":"files.set","path":"/big.bin","generatedBytes":)" + std::to_string(kBody) + "}"),
            R"({"ok":true})");
  const std::size_t before = peakMemoryKiB(service.process().pid());

  nsvc::test::TestLineClient client(service.port("http"));
  ASSERT_TRUE(client.send("GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(service.port("http")) + "\r\n\r\n"));
  std::string length;
  for (auto line = client.line(); line && *line != "\r"; line = client.line())
    if (line->rfind("Content-Length: ", 0) == 0)
      length = line->substr(16, line->size() - 17);
  ASSERT_EQ(length, std::to_string(kBody));
  for (std::uint64_t offset = 0; offset < kBody; offset += kPiece) {
    const auto piece = client.bytes(kPiece);
    ASSERT_TRUE(piece) << "at " << offset;
    for (const std::size_t at : {std::size_t{0}, kPiece / 2 + 7, kPiece - 1})
      ASSERT_EQ((*piece)[at], nsvc::generatedByte(offset + at)) << offset + at;
  }
  const std::size_t after = peakMemoryKiB(service.process().pid());
  ASSERT_GT(before, 0u);
  // The whole body would be 256 MiB; the service holds a piece at a time.
  EXPECT_LT(after - before, 32u * 1024) << "peak grew from " << before << " KiB to " << after << " KiB";
}

}  // namespace
