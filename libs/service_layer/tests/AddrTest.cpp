// Call addresses: splitting at the first "/" and the first "::", trimming
// each part, and the text and member forms.
#include "middleware/common/Addr.h"

#include <gtest/gtest.h>

namespace {

using service::middleware::Addr;

struct SplitCase {
  const char* text;
  const char* endpoint;
  const char* obj;
  const char* foo;
  const char* addr;
  const char* member;
};

TEST(Addr, SplitsAndTrimsTexts)
{
  const SplitCase cases[] = {
    {"server/kvs::subscribe", "server", "kvs", "subscribe", "server/kvs::subscribe", "kvs::subscribe"},
    {"kvs", "", "kvs", "", "/kvs", "kvs"},
    {" server / kvs :: get ", "server", "kvs", "get", "server/kvs::get", "kvs::get"},
    {"a/b/c::d::e", "a", "b/c", "d::e", "a/b/c::d::e", "b/c::d::e"},
    {"\tsrv\r\n/\aobj\a::foo\n", "srv", "obj", "foo", "srv/obj::foo", "obj::foo"},
    {"/loopback::echo", "", "loopback", "echo", "/loopback::echo", "loopback::echo"},
    {"x/::", "x", "", "", "x/", ""},
    {"", "", "", "", "/", ""},
  };
  for (const SplitCase& c : cases) {
    const Addr addr(c.text);
    EXPECT_EQ(addr.endpoint(), c.endpoint) << c.text;
    EXPECT_EQ(addr.obj(), c.obj) << c.text;
    EXPECT_EQ(addr.foo(), c.foo) << c.text;
    EXPECT_EQ(addr.addr(), c.addr) << c.text;
    EXPECT_EQ(addr.memberMethod(), c.member) << c.text;
  }
}

TEST(Addr, TrimsEachCharacterInItsTurnOnce)
{
  const std::pair<const char*, const char*> cases[] = {
    {" /a/ ", "/a/"},  // the blanks go after the slash pass: the slashes stay
    {"/ a /", "a"},    // slashes first, then the blanks they uncovered
    {"///", ""},
    {" ", ""},
    {"a b", "a b"},
    {"\a\tx\t\a", "x"},
    {"\t\ax\a\t", "\ax\a"},  // BEL comes before tab
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(Addr::trim(text), trimmed) << '"' << text << '"';
}

TEST(Addr, TheTwoAndThreePartFormsTrimEveryPart)
{
  const Addr two("server", "kvs::subscribe");
  EXPECT_EQ(two, Addr("server/kvs::subscribe"));
  EXPECT_EQ(Addr(" server ", " kvs ", " get "), Addr("server/kvs::get"));
  EXPECT_EQ(Addr("e", "obj"), Addr("e", "obj", ""));

  // setAddr without a "/" keeps the endpoint; setObjAndFoo without "::"
  // keeps the method.
  Addr kept("server/kvs::get");
  kept.setAddr("auth");
  EXPECT_EQ(kept, Addr("server", "auth", "get"));
}

}  // namespace
