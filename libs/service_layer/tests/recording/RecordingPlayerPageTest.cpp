#include "RecordingReader.h"
#include "RecordingTestSupport.h"

#include "LogCapture.h"
#include "recording/RecordingPlayerPage.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace recordingtest;
namespace json = boost::json;
namespace fs = std::filesystem;

std::string tempFolder()
{
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/";
}

std::string readText(const std::string& path)
{
  const Bytes b = fileBytes(path);
  return std::string(b.begin(), b.end());
}

std::size_t count(const std::string& text, const std::string& part)
{
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string fileUrl(const std::string& path)
{
  std::string url = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-') {
      url += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    }
  }
  return url;
}

// The DOM after the page's scripts ran (or with scripting off), summarised
// by dom_summary.py; with a screenshot file, the page's picture as well.
json::object pageDom(const std::string& page, bool scripting = true, const std::string& screenshot = "")
{
  // Scripting is switched off through the profile's content settings.
  const std::string profile = tempFolder() + (scripting ? "chromium/" : "chromium-noscript/");
  fs::create_directories(profile + "Default");
  if (!scripting)
    std::ofstream(profile + "Default/Preferences") << R"({"profile":{"default_content_setting_values":{"javascript":2}}})";
  const std::string reader = NORVALE_RECORDING_READER;
  const std::string summary = reader.substr(0, reader.rfind('/') + 1) + "dom_summary.py";
  std::string command = "chromium --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir=" +
                        shellQuoted(profile) + " --window-size=800,600 ";
  if (!screenshot.empty()) command += "--screenshot=" + shellQuoted(screenshot) + " ";
  command += "--dump-dom " + shellQuoted(fileUrl(page)) + " 2>/dev/null | /usr/bin/python3 " + shellQuoted(summary) +
             (scripting ? " --scripting" : "");
  const std::string dump = runCommand(command);
  boost::json::error_code ec;
  json::value value = json::parse(dump, ec);
  return ec || !value.is_object() ? json::object{{"error", dump}} : value.as_object();
}

TEST(RecordingPlayerPage, WritesThePageBesideTheMovie)
{
  const std::string folder = tempFolder() + "a/";
  fs::create_directories(folder);
  std::string old;
  for (int i = 0; i < 2000; ++i) old += "OLD PAGE. ";
  std::ofstream(folder + "rec_2.html") << old;
  service::recording::createHtmlWrapper(folder + "rec_2");
  EXPECT_EQ(service::recording::asHtmlWrapperPath("/tmp/a/rec_2"), "/tmp/a/rec_2.html");
  EXPECT_EQ(service::recording::asSwfPath("/tmp/a/rec_2"), "/tmp/a/rec_2.swf");

  const std::string page = readText(folder + "rec_2.html");
  EXPECT_EQ(page.find("OLD PAGE"), std::string::npos) << "the old page is replaced";
  EXPECT_EQ(page.substr(0, 17), "<html lang=\"en\">\n");
  EXPECT_NE(page.find("<title>rec_2</title>"), std::string::npos);
  EXPECT_EQ(count(page, "rec_2.swf"), 3u);
  EXPECT_EQ(count(page, "name=\"rec_2\""), 1u);
  EXPECT_EQ(count(page, "value=\"rec_2.swf\""), 2u);
  EXPECT_EQ(count(page, "<embed src=\"rec_2.swf\""), 1u);
  EXPECT_EQ(page.substr(page.size() - 9), "</html>\n\n");
  for (const char* part : {"requiredMajorVersion = 10;", "requiredMinorVersion = 0;", "requiredRevision = 0;",
                           "ShockwaveFlash.ShockwaveFlash.", "function JSGetSwfVer(i)", "function DetectFlashVer(",
                           "clsid:D27CDB6E-AE6D-11cf-96B8-444553540000", "value=\"exactfit\"", "SCALE=\"showall\"",
                           "type=\"application/x-shockwave-flash\"", "<body bgcolor=\"#ffffff\">"})
    EXPECT_NE(page.find(part), std::string::npos) << part;
}

TEST(RecordingPlayerPage, UnopenablePageIsOnlyLogged)
{
  norvale::testing::LogCapture log;
  const std::string name = tempFolder() + "missing/rec_1";
  service::recording::createHtmlWrapper(name);
  EXPECT_FALSE(fs::exists(name + ".html"));
  const auto lines = log.linesWith(" nicht öffnen!");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].text.find("Kann " + name + ".html"), std::string::npos);
}

TEST(RecordingPlayerPage, BrowserWithoutPluginShowsTheNotice)
{
  const std::string folder = tempFolder();
  service::recording::createHtmlWrapper(folder + "rec_3");
  const std::string page = folder + "rec_3.html";

  const std::string shot = folder + "shot.png";
  const json::object dom = pageDom(page, true, shot);
  ASSERT_FALSE(dom.contains("error")) << dom.at("error");
  const std::string text(dom.at("text").as_string());
  EXPECT_NE(text.find("Für diese Seite ist Flash ab Version 10 erforderlich. Für diesen Inhalt ist der Macromedia "
                      "Flash Player erforderlich. Flash installieren"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Version 10 or higher of Flash is required for this page. The Macromedia Flash Player is "
                      "required to play this content. install Flash"),
            std::string::npos);
  EXPECT_FALSE(dom.at("counts").as_object().contains("embed"));
  const auto& links = dom.at("elements").at("a").as_array();
  ASSERT_EQ(links.size(), 2u);
  for (const auto& link : links) EXPECT_EQ(link.at("href").as_string(), "https://get.adobe.com/flashplayer/");

  QImage image(QString::fromStdString(shot));
  ASSERT_FALSE(image.isNull());
  std::size_t white = 0, dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qRed(p) > 250 && qGreen(p) > 250 && qBlue(p) > 250) ++white;
      if (qGray(p) < 128) ++dark;
    }
  const std::size_t all = static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height());
  EXPECT_GT(white, all * 9 / 10) << "a white page";
  EXPECT_GT(dark, 100u) << "with text on it";
}

TEST(RecordingPlayerPage, WithoutScriptingTheNoscriptTextShows)
{
  const std::string folder = tempFolder();
  service::recording::createHtmlWrapper(folder + "rec_4");
  const json::object dom = pageDom(folder + "rec_4.html", false);
  ASSERT_FALSE(dom.contains("error")) << dom.at("error");
  const std::string text(dom.at("text").as_string());
  EXPECT_NE(text.find("Zur Wiedergabe der Sessionaufzeichnung muss Scripting aktiviert sein. Weitere Informationen "
                      "hierzu finden Sie in unserem Norvale FaQ ."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Für diesen Inhalt ist der Macromedia Flash Player erforderlich. Flash installieren"),
            std::string::npos);
  EXPECT_EQ(text.find("Version 10 or higher"), std::string::npos);
}

// A recording name with every character that means something in HTML or a
// script: it must show as text and in the attributes, and add no element.
TEST(RecordingPlayerPage, AnyNameStaysText)
{
  const std::string folder = tempFolder();
  const std::string name = "a<i>\"'&\\b";
  service::recording::createHtmlWrapper(folder + name);
  const std::string page = folder + name + ".html";
  ASSERT_TRUE(fs::exists(page));

  const json::object plain = pageDom(page);
  ASSERT_FALSE(plain.contains("error")) << plain.at("error");
  EXPECT_EQ(plain.at("title").as_string(), name);
  EXPECT_FALSE(plain.at("counts").as_object().contains("i"));

  // The player branch, as a browser with the plug-in takes it.
  std::string text = readText(page);
  const std::string plugin =
      "<head>\n<script>Object.defineProperty(navigator, 'plugins', {value: {length: 1, 'Shockwave Flash': "
      "{description: 'Shockwave Flash 10.0 r45'}}});</script>";
  text.replace(text.find("<head>"), 6, plugin);
  const std::string forced = folder + "forced.html";
  std::ofstream(forced, std::ios::binary) << text;
  const json::object dom = pageDom(forced);
  ASSERT_FALSE(dom.contains("error")) << dom.at("error");
  EXPECT_FALSE(dom.at("counts").as_object().contains("i"));
  ASSERT_EQ(dom.at("elements").at("embed").as_array().size(), 1u) << json::serialize(dom);
  const json::object& embed = dom.at("elements").at("embed").as_array()[0].as_object();
  EXPECT_EQ(embed.at("name").as_string(), name);
  EXPECT_EQ(embed.at("src").as_string(), name + ".swf");
  unsigned movieParams = 0;
  for (const auto& param : dom.at("elements").at("param").as_array())
    if (param.at("name").as_string() == "movie" || param.at("name").as_string() == "src") {
      EXPECT_EQ(param.at("value").as_string(), name + ".swf");
      ++movieParams;
    }
  EXPECT_EQ(movieParams, 2u);
}

}  // namespace
