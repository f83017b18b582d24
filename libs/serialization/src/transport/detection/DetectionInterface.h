#pragma once
// sl::DetectionInterface: the detection of internet access, routes and
// proxies as the connection settings manager sees it, one instance per
// job, from the top creator of its stack (see transport/CreatorStack.h). An
// empty stack gives an empty pointer and one LogError line.
//
// detect runs on the job's thread; cancel may come from another thread.
// The registry is safe from any thread.
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"

namespace sl {

class Route;

class DetectionInterface : public hx::smart_ptr::Obj {
public:
  using Pointer = hx::smart_ptr::SmartPtr<DetectionInterface>;
  using Creator = Pointer (*)();

  ~DetectionInterface() override;

  // The route found for the given one.
  virtual Route detect(const Route& route) = 0;
  // Stops a running detect.
  virtual void cancel() = 0;
  // Tests and completes the route in place.
  virtual void checkRoute(Route& route) = 0;

  static Pointer createDetection();
  static void pushCreateDetectionMethod(Creator creator);
  static void popCreateDetectionMethod();
};

}  // namespace sl
