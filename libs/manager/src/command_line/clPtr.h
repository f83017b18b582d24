#pragma once
// hx::clPtr: the owning handle in which option records keep their argument
// objects. Copying makes a deep copy of the object (through getCopy), so two
// records never share a value.
#include <memory>

namespace hx {

class commandLineArgument;

class clPtr {
public:
  clPtr() noexcept;
  // Takes ownership of the object (may be null).
  explicit clPtr(commandLineArgument* owned) noexcept;
  clPtr(const clPtr& other);
  clPtr(clPtr&& other) noexcept;
  // Destroys the object held, then holds a deep copy of the other's object.
  clPtr& operator=(const clPtr& other);
  clPtr& operator=(clPtr&& other) noexcept;
  virtual ~clPtr();

  commandLineArgument* get() const noexcept { return object_.get(); }
  commandLineArgument* operator->() const noexcept { return object_.get(); }
  commandLineArgument& operator*() const noexcept { return *object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }

private:
  std::unique_ptr<commandLineArgument> object_;
};

}  // namespace hx
