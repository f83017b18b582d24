#include "middleware/common/Addr.h"

#include "StringUtils.h"

namespace service::middleware {

namespace {
// The trim passes, in order: the slash first, so that blanks around a text
// in slashes go and the slashes stay.
const std::string cTrimSet("/ \n\r\a\t");
}  // namespace

Addr::Addr(const std::string& text) { setAddr(text); }

Addr::Addr(const std::string& endpoint, const std::string& objAndFoo) : mEndpoint(trim(endpoint))
{
  setObjAndFoo(objAndFoo);
}

Addr::Addr(const std::string& endpoint, const std::string& obj, const std::string& foo)
  : mEndpoint(trim(endpoint)), mObj(trim(obj)), mFoo(trim(foo))
{
}

void Addr::setAddr(const std::string& text)
{
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) {
    setObjAndFoo(text);
    return;
  }
  mEndpoint = trim(text.substr(0, slash));
  setObjAndFoo(text.substr(slash + 1));
}

void Addr::setObjAndFoo(const std::string& text)
{
  const std::size_t colons = text.find("::");
  if (colons == std::string::npos) {
    mObj = trim(text);
    return;
  }
  mObj = trim(text.substr(0, colons));
  mFoo = trim(text.substr(colons + 2));
}

std::string Addr::memberMethod() const { return mFoo.empty() ? mObj : mObj + "::" + mFoo; }

std::string Addr::addr() const { return mEndpoint + "/" + memberMethod(); }

std::string Addr::trim(const std::string& text) { return std::str_trim(text, cTrimSet); }

}  // namespace service::middleware
