#include "transport/Url.h"
#include "transport/UrlParser.h"
#include "transport/Url_w_SSH_Auth.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <unistd.h>

namespace {

std::string workingDirectory()
{
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// "@cwd" in an expected path stands for the working directory.
std::string expand(const std::string& expected)
{
  const std::string marker = "@cwd";
  if (expected.compare(0, marker.size(), marker) != 0) return expected;
  return workingDirectory() + expected.substr(marker.size());
}

struct ParseCase {
  const char* text;
  hx::ErrorID result;
  sl::URL_SCHEME scheme;
  const char* schemeText;
  const char* server;
  const char* port;
  const char* path;
  const char* login;
  const char* passphrase;
  const char* rendered;  // toString(), null: not checked (file paths)
};

const ParseCase cParseCases[] = {
    {"http://host", hx::NoError, sl::URL_SCHEME_HTTP, "http", "host", "80", "", "", "", "http://host:80/"},
    {"https://user@host:8443/a/b?c", hx::NoError, sl::URL_SCHEME_HTTPS, "https", "host", "8443", "a/b?c", "user",
     "", "https://host:8443/a/b?c"},
    {"http://me: secret @host", hx::NoError, sl::URL_SCHEME_HTTP, "http", "host", "80", "", "me", "secret",
     "http://host:80/"},
    {"http://:pw@host", hx::NoError, sl::URL_SCHEME_HTTP, "http", "host", "80", "", ":pw", "", "http://host:80/"},
    {"http://host/p@x", hx::NoError, sl::URL_SCHEME_HTTP, "http", "x", "80", "", "host/p", "", "http://x:80/"},
    {"urp://user@host", hx::NoError, sl::URL_SCHEME_URP, "urp", "user@host", "16501", "", "", "",
     "urp://user@host:16501/"},
    {"vnc://u@host", hx::NoError, sl::URL_SCHEME_VNC, "vnc", "host", "5900", "", "u", "", "vnc://host:5900/"},
    {"rdp://u:p@host/x", hx::NoError, sl::URL_SCHEME_RDP, "rdp", "host", "3389", "x", "u", "p",
     "rdp://host:3389/x"},
    {"ftp://host", hx::NoError, sl::URL_SCHEME_FTP, "ftp", "host", "21", "", "", "", "ftp://host:21/"},
    {"host:8080", hx::NoError, sl::URL_SCHEME_HTTP, "http", "host", "8080", "", "", "", "http://host:8080/"},
    {"http://", hx::sl_InvalidServerAddress, sl::URL_SCHEME_HTTP, "http", "", "80", "", "", "", "http:///"},
    {"http://:80", hx::sl_InvalidServerAddress, sl::URL_SCHEME_HTTP, "http", "", "80", "", "", "", "http:///"},
    {"http://host:", hx::hx_WrongFormat, sl::URL_SCHEME_HTTP, "http", "host", "80", "", "", "", "http://host:80/"},
    {"http://host:1:2", hx::hx_WrongFormat, sl::URL_SCHEME_HTTP, "http", "host", "1:2", "", "", "",
     "http://host:1:2/"},
    {"http://ho\\st", hx::hx_WrongFormat, sl::URL_SCHEME_HTTP, "http", "ho\\st", "80", "", "", "",
     "http://ho\\st:80/"},
    {"http :// host : 80 / x", hx::NoError, sl::URL_SCHEME_HTTP, "http", "host", "80", "x", "", "",
     "http://host:80/x"},
    {"https://h/a/b#f?g", hx::NoError, sl::URL_SCHEME_HTTPS, "https", "h", "443", "a/b#f?g", "", "",
     "https://h:443/a/b#f?g"},
    {"host", hx::NoError, sl::URL_SCHEME_FILE, "file", "", "", "@cwd/host", "", "", nullptr},
    {"", hx::NoError, sl::URL_SCHEME_FILE, "file", "", "", "@cwd", "", "", nullptr},
    // After the empty host of "file:///" the path is absolute; a relative
    // path without scheme is taken against the working folder.
    {"file:///a/../b/./c", hx::NoError, sl::URL_SCHEME_FILE, "file", "", "", "/a/../b/./c", "", "",
     "file:////a/../b/./c"},
    {"file:///abs/path", hx::NoError, sl::URL_SCHEME_FILE, "file", "", "", "/abs/path", "", "", "file:////abs/path"},
    {" file:/// abs\\x ", hx::NoError, sl::URL_SCHEME_FILE, "file", "", "", "/abs/x", "", "", "file:////abs/x"},
    {"file:///", hx::NoError, sl::URL_SCHEME_FILE, "file", "", "", "/", "", "", "file:////"},
    {"/abs/y", hx::NoError, sl::URL_SCHEME_FILE, "file", "", "", "/abs/y", "", "", "file:////abs/y"},
    {"a/../b", hx::NoError, sl::URL_SCHEME_FILE, "file", "", "", "@cwd/b", "", "", nullptr},
    {"file:////abs/x", hx::NoError, sl::URL_SCHEME_FILE, "file", "", "", "/abs/x", "", "", "file:////abs/x"},
    {"file://u@srv//abs", hx::NoError, sl::URL_SCHEME_FILE, "file", "u@srv", "", "/abs", "", "",
     "file://u@srv//abs"},
};

TEST(Url, ParsesEveryFieldAndResult)
{
  for (const ParseCase& c : cParseCases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    const sl::Url url(c.text);
    EXPECT_EQ(url.getParseResult(), c.result);
    EXPECT_EQ(url.getScheme(), c.scheme);
    EXPECT_EQ(url.getSchemeText(), c.schemeText);
    EXPECT_EQ(url.getServer(), c.server);
    EXPECT_EQ(url.getPort(), c.port);
    EXPECT_EQ(url.getPath(), expand(c.path));
    EXPECT_EQ(url.getLogin(), c.login);
    EXPECT_EQ(url.getPassphrase(), c.passphrase);
    EXPECT_EQ(url.getDomain(), "");
    EXPECT_EQ(url.getText(), url.toString());
    if (c.rendered != nullptr) {
      EXPECT_EQ(url.toString(), c.rendered);
    }
    EXPECT_EQ(sl::UrlParser::isValid(c.text), c.result);
    EXPECT_EQ(sl::UrlParser::getScheme(c.text), c.scheme);
  }
}

TEST(Url, UnknownSchemeWordLeavesTheOtherPartsAsTheyWere)
{
  sl::Url url("https://me:pw@old:1/p");
  EXPECT_EQ(url.set("HTTP://host"), hx::hx_NotSupportedFormat);
  EXPECT_EQ(url.getScheme(), sl::URL_SCHEME_UNKNOWN);
  EXPECT_EQ(url.getSchemeText(), "HTTP");
  EXPECT_EQ(url.getServer(), "old");
  EXPECT_EQ(url.getPort(), "1");
  EXPECT_EQ(url.getPath(), "p");
  EXPECT_EQ(url.getLogin(), "me");
  EXPECT_EQ(url.getPassphrase(), "pw");
  EXPECT_EQ(url.getParseResult(), hx::hx_NotSupportedFormat);
}

TEST(Url, SetWithoutUserPartKeepsCredentialsAndDomain)
{
  sl::Url url("http://proxy:3128", "me", "pw", "CORP");
  EXPECT_EQ(url.set("http://other"), hx::NoError);
  EXPECT_EQ(url.getLogin(), "me");
  EXPECT_EQ(url.getPassphrase(), "pw");
  EXPECT_EQ(url.getDomain(), "CORP");
  EXPECT_EQ(url.getServer(), "other");

  url.clear();
  EXPECT_TRUE(url.equals(sl::Url()));
  EXPECT_EQ(url.getParseResult(), hx::NoError);
}

TEST(Url, DefaultPrefixReplacesTheImplicitOne)
{
  sl::URL_SCHEME scheme = sl::URL_SCHEME_INVALID;
  std::string schemeText, server, port, path, login, passphrase;
  EXPECT_EQ(sl::UrlParser::parseServerAddress(scheme, schemeText, server, port, path, login, passphrase, "host",
                                              "https://"),
            hx::NoError);
  EXPECT_EQ(scheme, sl::URL_SCHEME_HTTPS);
  EXPECT_EQ(server, "host");
  EXPECT_EQ(port, "443");
  // A prefix without a scheme word still ends, through the implicit ones.
  EXPECT_EQ(sl::UrlParser::parseServerAddress(scheme, schemeText, server, port, path, login, passphrase, "h:1",
                                              "x"),
            hx::NoError);
  EXPECT_EQ(scheme, sl::URL_SCHEME_HTTP);
  EXPECT_EQ(server, "xh");
}

TEST(Url, Renderings)
{
  const sl::Url fromParts(std::string("10.0.0.1"), 22u);
  EXPECT_EQ(fromParts.toString(), "10.0.0.1:22/");
  EXPECT_EQ(fromParts.toStringAsIP(), "10.0.0.1:22");
  EXPECT_EQ(fromParts.getScheme(), sl::URL_SCHEME_UNKNOWN);
  EXPECT_EQ(fromParts.getText(), "");
  EXPECT_TRUE(sl::Url::createFromServerAndPort("10.0.0.1", 22).equals(fromParts));

  sl::Url proxy;
  proxy.setScheme(sl::URL_SCHEME_HTTP);
  proxy.setLogin("a b");
  proxy.setDomain("CORP");
  proxy.setServer("proxy");
  proxy.setPort(3128);
  EXPECT_EQ(proxy.toEscapedString(), "http://CORP\\a%20b@proxy:3128/");
  proxy.setPassphrase("p@s:s");
  EXPECT_EQ(proxy.toEscapedString(), "http://CORP\\a%20b:p%40s%3As@proxy:3128/");
  EXPECT_EQ(proxy.toString(), "http://proxy:3128/");
  proxy.setPath("x/y");
  EXPECT_EQ(proxy.toStringAsIP(), "proxy:3128/x/y");

  sl::Url serverless;
  serverless.setLogin("a");
  serverless.setPort(1);
  EXPECT_EQ(serverless.toEscapedString(), "a/");
  EXPECT_EQ(serverless.toStringAsIP(), "");
}

TEST(Url, SetSchemeStoresTheSchemeText)
{
  const struct {
    sl::URL_SCHEME scheme;
    const char* text;
  } cases[] = {{sl::URL_SCHEME_FTP, "ftp"},     {sl::URL_SCHEME_SFTP, "sftp"}, {sl::URL_SCHEME_HTTP, "http"},
               {sl::URL_SCHEME_FILE, "file"},   {sl::URL_SCHEME_HTTPS, "https"}, {sl::URL_SCHEME_URP, "urp"},
               {sl::URL_SCHEME_VNC, "vnc"},     {sl::URL_SCHEME_RDP, "rdp"},   {sl::URL_SCHEME_UNKNOWN, ""},
               {sl::URL_SCHEME_GOPHER, ""},     {sl::URL_SCHEME_MAXVALUE, ""}};
  for (const auto& c : cases) {
    sl::Url url;
    url.setScheme(c.scheme);
    EXPECT_EQ(url.getScheme(), c.scheme);
    EXPECT_EQ(url.getSchemeText(), c.text) << c.scheme;
  }
  sl::Url kept("https://h");
  kept.setScheme(sl::URL_SCHEME_TELNET);
  EXPECT_EQ(kept.getSchemeText(), "https");
}

TEST(Url, EscapeString)
{
  EXPECT_EQ(sl::escapeString("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(sl::escapeString("\n\xC3 /"), "%0A%C3%20%2F");
  EXPECT_EQ(sl::escapeString(std::string("\0", 1)), "%00");
  EXPECT_FALSE(sl::isunreserved('@'));
  EXPECT_FALSE(sl::isunreserved(0xFF));
}

TEST(Url, PortAsInt)
{
  const struct {
    const char* port;
    int value;
  } cases[] = {{"80", 80},   {"80x", 80},  {"abc", 0},          {"+12", 12},
               {"-7", -7},   {"0", 0},     {"2147483647", INT_MAX}, {"2147483648", 0},
               {"-2147483648", INT_MIN},   {"99999999999999999999999", 0}};
  for (const auto& c : cases) {
    // The port text is stored unchecked.
    const sl::Url url(std::string("urp://h:") + c.port);
    ASSERT_EQ(url.getPort(), c.port);
    EXPECT_EQ(url.getPortAsInt(), c.value) << c.port;
  }
  EXPECT_EQ(sl::Url().getPortAsInt(), 0);
}

TEST(Url, EqualsAndIsLocal)
{
  sl::Url a("http://Host:1/p");
  sl::Url b("http://host:1/p");
  EXPECT_FALSE(a.equals(b));
  sl::Url c = b;
  c.setPath("p");
  EXPECT_TRUE(c.equals(b));
  sl::Url d(std::string("host"), 1u);
  d.setScheme(sl::URL_SCHEME_HTTP);
  d.setPath("p");
  EXPECT_NE(d.getText(), b.getText());
  EXPECT_TRUE(d.equals(b));
  d.setPassphrase("x");
  EXPECT_FALSE(d.equals(b));

  EXPECT_TRUE(sl::Url::isLocal(sl::Url("http://127.0.0.1:5")));
  EXPECT_TRUE(sl::Url::isLocal(sl::Url("http://localhost")));
  EXPECT_FALSE(sl::Url::isLocal(sl::Url("http://LOCALHOST")));
  EXPECT_FALSE(sl::Url::isLocal(sl::Url("http://127.0.0.2")));
}

TEST(Url, ResolveServer)
{
  EXPECT_EQ(sl::Url("http://127.0.0.1:1").resolveServer(), "127.0.0.1");
  const std::string local = sl::Url("http://localhost").resolveServer();
  EXPECT_TRUE(local == "127.0.0.1" || local == "::1") << local;
}

TEST(Url, TokenHelpers)
{
  unsigned int position = 3;
  EXPECT_EQ(sl::UrlParser::str_get_token(" ab :// cd", position, "://"), "");
  EXPECT_EQ(position, 7u);
  position = 0;
  EXPECT_EQ(sl::UrlParser::str_get_token("abc", position, "://"), "");
  EXPECT_EQ(position, 0u);
  position = 2;
  EXPECT_EQ(sl::UrlParser::str_get_delim("a@ b :c", position, ":@"), "b");
  EXPECT_EQ(position, 6u);
  EXPECT_EQ(sl::UrlParser::str_get_delim("a@ b :c", position, "@"), "");
  EXPECT_EQ(position, 6u);
  EXPECT_EQ(sl::UrlParser::str_tail("a@ b :c ", position), "c");
  EXPECT_EQ(position, 8u);
}

TEST(Url, SchemeNamesPrint)
{
  std::ostringstream os;
  os << sl::URL_SCHEME_URP << " " << sl::URL_SCHEME_SFTP;
  EXPECT_EQ(os.str(), "URL_SCHEME_URP unknown URL_SCHEME id (2)");
}

TEST(Url, SshAuthValue)
{
  const sl::Url_w_SSH_Auth auth =
      sl::Url_w_SSH_Auth::createFromClientPrivateKey("ssh.example:22", "user", "KEY");
  EXPECT_EQ(auth.getUrl().getServer(), "ssh.example");
  EXPECT_EQ(auth.getUrl().getLogin(), "user");
  EXPECT_EQ(auth.getUrl().getPassphrase(), "");
  EXPECT_EQ(auth.getClientPrivateKey(), "KEY");
  EXPECT_EQ(auth.getFingerprint(), "");
  sl::Url_w_SSH_Auth other = auth;
  EXPECT_TRUE(other.equals(auth));
  other.setServerPublicKey("known hosts line");
  EXPECT_FALSE(other.equals(auth));
  EXPECT_EQ(sl::Url_w_SSH_Auth::createFromClientPrivateKey("h:1", "u", nullptr).getClientPrivateKey(), "");
}

}  // namespace
