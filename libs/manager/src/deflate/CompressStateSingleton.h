#pragma once
// hx::CompressStateSingleton: every thread's own hx::CompressState for
// one-shot compression, so that no stream and no lock is shared between
// threads. A thread's state is made on its first get and deleted when the
// thread ends.
namespace hx {

class CompressState;

class CompressStateSingleton {
public:
  // The calling thread's state; never null.
  static CompressState* get();
};

}  // namespace hx
