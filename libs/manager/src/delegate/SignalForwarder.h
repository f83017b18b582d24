#pragma once
// Forwarding of Qt signals to plain callables: a bound member function of a
// class without slots, a lambda, a boost::function. sigfwd::connectx puts a
// small QObject (sigfwd::impl::signal_forwarder) beside the sender as its
// child, connects the signal to a slot index that exists only at run time
// and calls the callable with each emission's arguments.
//
//   sigfwd::connectx<void(bool)>(action, SIGNAL(triggered(bool)),
//                                [](bool on) { ... }, Qt::AutoConnection, true);
//
// The callable runs where Qt invokes the forwarder: on the sender's thread,
// or queued there for emissions from other threads (Qt's connection rules).
// Exceptions it throws are swallowed. Connect on the thread of the sender;
// register type names before forwarding is used from several threads.
#include "delegate/ForwarderConnection.h"

#include <QObject>

#include <cstddef>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace sigfwd {
namespace impl {

// Enters or replaces the name under which `type` is written in slot signatures.
void register_type_name(const std::type_info& type, const std::string& name);
// The registered name, else std_rtti_type_name.
std::string type_name(const std::type_info& type);
// The demangled name; empty when demangling fails.
std::string std_rtti_type_name(const std::type_info& type);

// The name of one parameter type (references and top-level const removed).
template <class P>
std::string arg_string()
{
  return type_name(typeid(P));
}

// "f(<name of P1>, ..., <name of Pn>)"; "f()" without parameters.
template <class... P>
std::string sig_string()
{
  std::string text = "f(";
  bool first = true;
  ((text += (first ? "" : ", ") + arg_string<P>(), first = false), ...);
  return text + ")";
}

class signal_forwarder : public QObject {
public:
  // Becomes a child of `parent` (the sender) in the sender's thread.
  explicit signal_forwarder(QObject* parent);
  ~signal_forwarder() override;

  // Connects `signal` (Qt's signal text with its code character, such as
  // "2triggered(bool)") of `sender` to this forwarder. With `check`, a slot
  // signature whose parameters do not fit the signal gives result_mismatch;
  // a signal the sender lacks gives result_no_signal. A failed connection
  // deletes this forwarder at once.
  connection connect(QObject* sender, const char* signal, const char* slotSignature, Qt::ConnectionType type,
                     bool check);

  int qt_metacall(QMetaObject::Call call, int id, void** args) override;

protected:
  // The emission's argument pointers, in signal order.
  virtual void forward(void** args) = 0;
};

template <class F, class Traits>
class signal_forwarder_impl : public signal_forwarder {
public:
  signal_forwarder_impl(QObject* parent, const F& callable) : signal_forwarder(parent), mCallable(callable) {}

protected:
  void forward(void** args) override { Traits::call(mCallable, args); }

private:
  F mCallable;
};

}  // namespace impl

// What a call signature R(P...) tells the forwarder: its slot signature and
// how to call a callable with Qt's argument array.
template <class Sig>
struct functor_traits_from_call_sig;

template <class R, class... P>
struct functor_traits_from_call_sig<R(P...)> {
  static constexpr std::size_t arity = sizeof...(P);

  static std::string signature() { return impl::sig_string<P...>(); }

  template <class F>
  static void call(F& callable, void** args)
  {
    callWith(callable, args, std::index_sequence_for<P...>{});
  }

private:
  template <class F, std::size_t... I>
  static void callWith(F& callable, void** args, std::index_sequence<I...>)
  {
    (void)args;
    callable(*static_cast<std::remove_reference_t<P>*>(args[I])...);
  }
};

// Forwards `signal` of `sender` to a copy of `callable`, called as `Sig`.
// A failed request leaves no forwarder behind and returns a connection whose
// result is result_disconnected.
template <class Sig, class F>
connection connectx(QObject* sender, const char* signal, const F& callable,
                    Qt::ConnectionType type = Qt::AutoConnection, bool check = true)
{
  using Traits = functor_traits_from_call_sig<Sig>;
  const std::string slot = Traits::signature();
  auto* forwarder = new impl::signal_forwarder_impl<F, Traits>(sender, callable);
  connection made = forwarder->connect(sender, signal, slot.c_str(), type, check);
  if (!made) made.disconnect();
  return made;
}

}  // namespace sigfwd
