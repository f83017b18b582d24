#pragma once
// service::block_device::ObjectProxyLCI: what the stream object cache needs
// of a proxy of a shared remote object. Proxies of one hash form a master,
// which talks to the peer and holds the shared content, and its slaves.
//
// Thread rule: every operation may be called from any thread; the
// implementation guards itself with the object's lock.
#include <cstdint>
#include <string>

namespace sl {
class IExternizable;
}

namespace service::block_device {

class SizeCounter;

class ObjectProxyLCI {
public:
  virtual ~ObjectProxyLCI() = default;

  virtual void setMaster(ObjectProxyLCI* master) = 0;
  // Takes over what the master's state says about the shared object.
  virtual void syncWith(const ObjectProxyLCI* master) = 0;
  virtual void removeMaster() = 0;
  virtual ObjectProxyLCI* getMaster() = 0;
  virtual void declareAsMaster() = 0;
  virtual void undeclareAsMaster() = 0;
  virtual void addSlave(ObjectProxyLCI* slave) = 0;
  virtual void removeSlave(ObjectProxyLCI* slave) = 0;
  virtual const std::string& getHash() const = 0;
  virtual bool isMaster() const = 0;
  // The number of slaves.
  virtual std::size_t hasSlaves() const = 0;
  virtual bool isSlave() const = 0;
  virtual std::uint64_t getLastAccessMs() const = 0;
  virtual std::uint64_t getInstanceSize() const = 0;
  virtual sl::IExternizable* getIExternizable() = 0;
  // Adds the instance size to the counter, which is remembered; reset
  // subtracts it again and forgets the counter.
  virtual void setSizeCounter(SizeCounter* counter) = 0;
  virtual void resetSizeCounter() = 0;
  // Frees at least `bytes` of content that is no longer being filled, least
  // recently used first, as far as there is such content.
  virtual void freeContent(std::uint32_t bytes) = 0;
};

}  // namespace service::block_device
