#pragma once
// The process-wide object of one area of the platform layer, which a test may
// replace by an object of its own (a class derived from the layer's). Until
// then, and after a reset, a default-made Layer answers. Reading is safe from
// any thread; replace only while nobody else uses the layer.
#include <atomic>

namespace hx::platform {

template <class Layer>
class Replaceable {
public:
  constexpr Replaceable() = default;

  Layer& get()
  {
    Layer* layer = installed_.load();
    return layer ? *layer : real();
  }
  // Installs `layer` (nullptr: the real one again) and returns the previous
  // one, nullptr standing for the real one. The caller keeps ownership.
  Layer* replace(Layer* layer) { return installed_.exchange(layer); }

private:
  static Layer& real()
  {
    static Layer layer;
    return layer;
  }

  std::atomic<Layer*> installed_{nullptr};
};

}  // namespace hx::platform
