#include "recording/RecordingPlayerPage.h"

#include "command_line/OptionQueries.h"
#include "io/File.h"
#include "io/Path.h"
#include "log/FullLog.h"

#include <cstdio>

namespace service::recording {
namespace {

constexpr const char* cDefaultCodebase =
    "https://fpdownload.macromedia.com/pub/shockwave/cabs/flash/swflash.cab#version=10,0,0,0";
constexpr const char* cDefaultPluginsPage = "https://get.adobe.com/flashplayer/";
constexpr const char* cDefaultSupportPage = "https://www.norvale.example/support/faq/";

// Text and attribute values of HTML.
std::string html(const std::string& text)
{
  std::string out;
  for (char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: out += c;
    }
  }
  return out;
}

// The inside of a script string literal in either quote: no character can
// end the literal or the script element.
std::string script(const std::string& text)
{
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\' || c == '\'' || c == '"' || c == '<' || c == '>' || c == '&' || c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      // The line and paragraph separators end a literal in older engines.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A value that the body script writes into an attribute.
std::string scriptAttribute(const std::string& text) { return script(html(text)); }

std::string setting(const char* name, const char* fallback) { return hx::getFirstOptionString(name, fallback); }

}  // namespace

std::string asHtmlWrapperPath(const std::string& name) { return name + ".html"; }

std::string asSwfPath(const std::string& name) { return name + ".swf"; }

std::string playerPageText(const std::string& title, const std::string& movieReference)
{
  const std::string codebase = scriptAttribute(setting("flashActiveXCodebase", cDefaultCodebase));
  const std::string pluginsPage = setting("flashPluginsPage", cDefaultPluginsPage);
  const std::string pluginsPageInScript = scriptAttribute(pluginsPage);
  const std::string supportPage = html(setting("recordingSupportPage", cDefaultSupportPage));
  const std::string movie = scriptAttribute(movieReference);

  std::string page;
  page += "<html lang=\"en\">\n";
  page += "<head>\n";
  page += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n";
  page += "<title>";
  page += html(title);
  page += "</title>\n";
  page += R"(<script language="JavaScript" type="text/javascript">
<!--
// The oldest player that plays a recording.
var requiredMajorVersion = 10;
var requiredMinorVersion = 0;
var requiredRevision = 0;
var jsVersion = 1.0;
// -->
</script>
<script language="VBScript" type="text/vbscript">
<!--
' Internet Explorer on Windows: the version of the ActiveX control i.
Function VBGetSwfVer(i)
  on error resume next
  Dim swControl, swVersion
  swVersion = 0
  set swControl = CreateObject("ShockwaveFlash.ShockwaveFlash." + CStr(i))
  if (IsObject(swControl)) then
    swVersion = swControl.GetVariable("$version")
  end if
  VBGetSwfVer = swVersion
End Function
// -->
</script>
<script language="JavaScript1.1" type="text/javascript">
<!--
var isIE = (navigator.appVersion.indexOf("MSIE") != -1);
var isWin = (navigator.appVersion.toLowerCase().indexOf("win") != -1);
var isOpera = (navigator.userAgent.indexOf("Opera") != -1);
jsVersion = 1.1;

// The version of the browser plug-in as "major.minor.revision", or -1.
function JSGetSwfVer(i) {
  var flashVer = -1;
  if (navigator.plugins != null && navigator.plugins.length > 0) {
    if (navigator.plugins["Shockwave Flash 2.0"] || navigator.plugins["Shockwave Flash"]) {
      var swVer2 = navigator.plugins["Shockwave Flash 2.0"] ? " 2.0" : "";
      var flashDescription = navigator.plugins["Shockwave Flash" + swVer2].description;
      var descArray = flashDescription.split(" ");
      var tempArrayMajor = (descArray[2] || "").split(".");
      var versionMajor = tempArrayMajor[0];
      var versionMinor = tempArrayMajor[1];
      var versionRevision = descArray[3] || "";
      if (versionRevision == "") {
        versionRevision = descArray[4] || "";
      }
      if (versionRevision[0] == "d") {
        versionRevision = versionRevision.substring(1);
      } else if (versionRevision[0] == "r") {
        versionRevision = versionRevision.substring(1);
        if (versionRevision.indexOf("d") > 0) {
          versionRevision = versionRevision.substring(0, versionRevision.indexOf("d"));
        }
      }
      flashVer = versionMajor + "." + versionMinor + "." + versionRevision;
    }
  } else if (navigator.userAgent.toLowerCase().indexOf("webtv/2.6") != -1) {
    flashVer = 4;
  } else if (navigator.userAgent.toLowerCase().indexOf("webtv/2.5") != -1) {
    flashVer = 3;
  } else if (navigator.userAgent.toLowerCase().indexOf("webtv") != -1) {
    flashVer = 2;
  }
  return flashVer;
}

// Whether a player of at least the required version is present.
function DetectFlashVer(reqMajorVer, reqMinorVer, reqRevision) {
  var reqVer = parseFloat(reqMajorVer + "." + reqRevision);
  for (var i = 25; i > 0; i--) {
    var versionStr = (isIE && isWin && !isOpera) ? VBGetSwfVer(i) : JSGetSwfVer(i);
    if (versionStr == -1) {
      return false;
    } else if (versionStr != 0) {
      var versionArray;
      if (isIE && isWin && !isOpera) {
        var tempArray = versionStr.split(" ");
        versionArray = tempArray[1].split(",");
      } else {
        versionArray = String(versionStr).split(".");
      }
      var versionMajor = parseFloat(versionArray[0]);
      var versionMinor = parseFloat(versionArray[1]);
      var versionRevision = versionArray[2];
      var versionNum = parseFloat(versionMajor + "." + versionRevision);
      if (versionMajor > reqMajorVer && versionNum >= reqVer) {
        return true;
      }
      return versionNum >= reqVer && versionMinor >= reqMinorVer;
    }
  }
  return false;
}
// -->
</script>
</head>
<body bgcolor="#ffffff">
<script language="JavaScript" type="text/javascript">
<!--
var hasRightVersion = DetectFlashVer(requiredMajorVersion, requiredMinorVersion, requiredRevision);
if (hasRightVersion) {
  var oeTags = '<body leftmargin="0" topmargin="0" marginwidth="0" marginheight="0" bottommargin="0" rightmargin="0" bgcolor="#ffffff">'
  + '<object classid="clsid:D27CDB6E-AE6D-11cf-96B8-444553540000" width="100%" height="100%" allowScriptAccess="always" codebase=")";
  page += codebase;
  page += R"(">'
  + '<param name="movie" value=")";
  page += movie;
  page += R"(" /><param name="src" value=")";
  page += movie;
  page += R"(" /><param name="quality" value="high" /><param name="allowFullScreen" value="true" /><param name="scale" value="exactfit" /><param name="bgcolor" value="#ffffff" />'
  + '<embed src=")";
  page += movie;
  page += R"(" quality="high" bgcolor="#ffffff" width="100%" height="100%" name=")";
  page += scriptAttribute(title);
  page += R"(" SCALE="showall" play="true" loop="false" allowFullScreen="true" allowScriptAccess="always" type="application/x-shockwave-flash" pluginspage=")";
  page += pluginsPageInScript;
  page += R"("></embed>'
  + '</object>';
  document.write(oeTags);
} else {
  var alternateContent = 'F\u00fcr diese Seite ist Flash ab Version 10 erforderlich. F\u00fcr diesen Inhalt ist der Macromedia Flash Player erforderlich. '
  + '<a href=")";
  page += pluginsPageInScript;
  page += R"(">Flash installieren</a><br />'
  + 'Version 10 or higher of Flash is required for this page. The Macromedia Flash Player is required to play this content. '
  + '<a href=")";
  page += pluginsPageInScript;
  page += R"(">install Flash</a>';
  document.write(alternateContent);
}
// -->
</script>
<noscript>
Zur Wiedergabe der Sessionaufzeichnung muss Scripting aktiviert sein. Weitere Informationen hierzu finden Sie in unserem <a href=")";
  page += supportPage;
  page += R"(">Norvale FaQ</a>. <br />
Für diesen Inhalt ist der Macromedia Flash Player erforderlich. <a href=")";
  page += html(pluginsPage);
  page += R"(">Flash installieren</a>
</noscript>
</body>
</html>

)";
  return page;
}

void createHtmlWrapper(const std::string& name)
{
  const std::string pagePath = hx::io::Path(asHtmlWrapperPath(name), true).GetCanonicalPath();
  const std::string title = hx::io::Path(name, true).GetFile();
  const std::string movieReference = hx::io::Path(asSwfPath(name), true).GetFile();
  hx::io::File page;
  if (!page.Open(pagePath, "wb")) {
    HX_LOG(hx::LogError) << "Kann " << pagePath << " nicht öffnen!";
    return;
  }
  const std::string text = playerPageText(title, movieReference);
  page.Write(text.data(), static_cast<unsigned>(text.size()));
  page.Flush();
  page.Close();
}

}  // namespace service::recording
