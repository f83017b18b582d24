#pragma once
// hx::threading::ManagedServerProcess: the mix-in that gives a supervised
// helper which serves on a listening address that interface and port. Not
// locked; the owner's thread only.
#include <string>

namespace hx::threading {

class ManagedServerProcess {
public:
  ManagedServerProcess();
  virtual ~ManagedServerProcess();

  virtual void setListeningAddress(const std::string& interface, int port);
  virtual const std::string& interface() const;
  virtual int port() const;

private:
  std::string mInterface;
  int mPort = 0;
};

}  // namespace hx::threading
