#pragma once
// service::middleware::Addr: the target of a JSON-RPC call: the endpoint
// that hosts it (a process of the program, or "server"), the object (for a
// server service its family, "kvs", "auth", ...) and the method, which may
// be empty. Text form "endpoint/obj::foo"; member text "obj::foo" (the key
// under which a receiver finds its handler).
//
// Splitting takes the first "/" and then the first "::"; every part is
// trimmed of "/", blank, line feed, carriage return, BEL and tab, in that
// order, each character once from both ends. Any text gives an address;
// nothing is rejected. A plain value without a lock.
#include <string>

namespace service::middleware {

class Addr {
public:
  Addr() = default;
  // setAddr(text) on an empty address.
  explicit Addr(const std::string& text);
  // The endpoint trimmed, the rest split by setObjAndFoo.
  Addr(const std::string& endpoint, const std::string& objAndFoo);
  // Each part trimmed.
  Addr(const std::string& endpoint, const std::string& obj, const std::string& foo);

  // Endpoint before the first "/", the rest by setObjAndFoo; without a "/"
  // the endpoint stays and the whole text goes to setObjAndFoo.
  void setAddr(const std::string& text);
  // Object before the first "::", method after it (which may hold further
  // "::" or "/"); without "::" the object is the text and the method stays.
  void setObjAndFoo(const std::string& text);

  std::string memberMethod() const;
  std::string addr() const;
  static std::string trim(const std::string& text);

  const std::string& endpoint() const { return mEndpoint; }
  const std::string& obj() const { return mObj; }
  const std::string& foo() const { return mFoo; }

  bool operator==(const Addr& other) const = default;

private:
  std::string mEndpoint;
  std::string mObj;
  std::string mFoo;
};

}  // namespace service::middleware
