#include "delegate/SignalForwarder.h"

#include <QByteArray>
#include <QMetaObject>

#include <cstdlib>
#include <cxxabi.h>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace sigfwd::impl {
namespace {

struct TypeNames {
  std::mutex lock;
  std::map<std::type_index, std::string> names;
};

// Lives until the process ends.
TypeNames& typeNames()
{
  static auto* registry = new TypeNames;
  return *registry;
}

}  // namespace

void register_type_name(const std::type_info& type, const std::string& name)
{
  TypeNames& registry = typeNames();
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.names[std::type_index(type)] = name;
}

std::string type_name(const std::type_info& type)
{
  {
    TypeNames& registry = typeNames();
    std::lock_guard<std::mutex> guard(registry.lock);
    const auto found = registry.names.find(std::type_index(type));
    if (found != registry.names.end()) return found->second;
  }
  return std_rtti_type_name(type);
}

std::string std_rtti_type_name(const std::type_info& type)
{
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? std::string(name.get()) : std::string();
}

signal_forwarder::signal_forwarder(QObject* parent) : QObject(nullptr)
{
  if (parent == nullptr) return;
  // A parent must live in the same thread as its children.
  moveToThread(parent->thread());
  setParent(parent);
}

signal_forwarder::~signal_forwarder() = default;

connection signal_forwarder::connect(QObject* sender, const char* signal, const char* slotSignature,
                                     Qt::ConnectionType type, bool check)
{
  if (sender == nullptr || signal == nullptr || signal[0] == '\0' || slotSignature == nullptr)
    return connection(this, result_no_signal);
  const QByteArray signalSignature = QMetaObject::normalizedSignature(signal + 1);
  const QByteArray slot = QMetaObject::normalizedSignature(slotSignature);
  if (check && !QMetaObject::checkConnectArgs(signalSignature.constData(), slot.constData()))
    return connection(this, result_mismatch);
  const int signalIndex = sender->metaObject()->indexOfSignal(signalSignature.constData());
  if (signalIndex < 0) return connection(this, result_no_signal);
  // The slot is the first index past the forwarder's declared methods;
  // qt_metacall recognises it.
  QMetaObject::connect(sender, signalIndex, this, metaObject()->methodCount(), type, nullptr);
  return connection(this, result_connected);
}

int signal_forwarder::qt_metacall(QMetaObject::Call call, int id, void** args)
{
  id = QObject::qt_metacall(call, id, args);
  if (id < 0 || call != QMetaObject::InvokeMetaMethod) return id;
  try {
    forward(args + 1);  // args[0] is the place of a return value
  } catch (...) {
    // The callable's failure must not unwind through Qt's signal delivery.
  }
  return -1;
}

}  // namespace sigfwd::impl
