#pragma once
// The remote object of the binary channel peer program and of the tests that
// talk to it across a process boundary. A probe takes calls with arguments of
// the kinds the remote-object protocol carries (scalars, text, a region, a
// binary block), each kind at a priority level of its own, so that one
// exchange exercises several of the channel's per-priority streams. Every
// call is kept as a line "<method> <digest of its arguments>"; a probe given
// an answer path sends the same call back over the channel it came from, to
// the object at that path, so that both directions carry the same values.
//
// Threads: the methods run on the server's dispatching thread; calls() and
// the hook may be used from any thread (the list has a lock of its own).
#include "graphic/Rect.h"
#include "graphic/Rectlist.h"
#include "graphic/Region.h"
#include "mem/MemoryAtomList.h"
#include "presentation/IExternizable.h"
#include "presentation/SerializationContext.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace sl::testing {

class PeerProbe : public IExternizable {
  SL_EXTERNIZABLE_CLASS(PeerProbe)
  SL_CREATABLE_CLASS(PeerProbe)

public:
  using SlBaseClass = IExternizable;
  using IExternizable::IExternizable;
  PeerProbe() = default;

  // The priority level each kind of call travels at.
  static constexpr PriorityLevel cScalarPriority = 1;
  static constexpr PriorityLevel cTextPriority = 4;
  static constexpr PriorityLevel cRegionPriority = 6;
  static constexpr PriorityLevel cBinaryPriority = 2;

  static void reflectClass(ClassRecipe<PeerProbe>& recipe)
  {
    add(recipe, "TakeScalars", &PeerProbe::TakeScalars, cScalarPriority);
    add(recipe, "TakeText", &PeerProbe::TakeText, cTextPriority);
    add(recipe, "TakeRegion", &PeerProbe::TakeRegion, cRegionPriority);
    add(recipe, "TakeBinary", &PeerProbe::TakeBinary, cBinaryPriority);
  }

  void TakeScalars(int number, double real, bool flag)
  {
    keep("TakeScalars " + std::to_string(number) + " " + exact(real) + (flag ? " true" : " false"));
    answer(&PeerProbe::TakeScalars, number, real, flag);
  }
  void TakeText(const std::string& text)
  {
    keep("TakeText " + hexOf(text));
    answer(&PeerProbe::TakeText, text);
  }
  void TakeRegion(const hx::Region& region)
  {
    keep("TakeRegion " + digestOf(region));
    answer(&PeerProbe::TakeRegion, region);
  }
  void TakeBinary(const hx::mem::MemoryAtomList& bytes, int tag)
  {
    keep("TakeBinary " + std::to_string(tag) + " " + digestOf(bytes));
    answer(&PeerProbe::TakeBinary, bytes, tag);
  }

  // The path calls are answered to; empty: none are.
  void setAnswerPath(const std::string& path) { mAnswerPath = path; }
  // Runs on the dispatching thread after each call, with its line.
  void setHook(const std::function<void(const std::string&)>& hook)
  {
    std::lock_guard<std::mutex> hold(mCallsLock);
    mHook = hook;
  }
  std::vector<std::string> calls() const
  {
    std::lock_guard<std::mutex> hold(mCallsLock);
    return mCalls;
  }

  // The digests of the lines: every byte in hex for a text, the rectangles
  // for a region, size and FNV-1a hash for a binary block.
  static std::string hexOf(const std::string& text)
  {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
      out += digits[static_cast<unsigned char>(c) >> 4];
      out += digits[static_cast<unsigned char>(c) & 15];
    }
    return out.empty() ? "-" : out;
  }
  static std::string exact(double value)
  {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%a", value);
    return buffer;
  }
  static std::string digestOf(const hx::Region& region)
  {
    hx::Rectlist rects;
    region.GetRegionData(rects, true, true, 0);
    std::string out = std::to_string(rects.size());
    for (const hx::Rect& r : rects)
      out += " " + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
             std::to_string(r.bottom);
    return out;
  }
  static std::string digestOf(const hx::mem::MemoryAtomList& bytes)
  {
    std::string all;
    hx::mem::MemoryAtomList view;
    bytes.peek(view);
    view.read(all, view.size());
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : all) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
    return std::to_string(all.size()) + " " + buffer;
  }

private:
  template <class M>
  static void add(ClassRecipe<PeerProbe>& recipe, const char* name, M member, PriorityLevel priority)
  {
    recipe.record()->AddMethod(new RpcCall<M>(name, METHOD_BROADCAST, member, priority));
  }
  void keep(const std::string& line)
  {
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard<std::mutex> hold(mCallsLock);
      mCalls.push_back(line);
      hook = mHook;
    }
    if (hook) hook(line);
  }
  template <class M, class... A>
  void answer(M member, const A&... args)
  {
    if (mAnswerPath.empty()) return;
    const int channel = SerializationContext::GetSerializationContext().GetCurrentChannel();
    if (channel < 0) return;
    remoteInvoke(AddressLabel(channel, mAnswerPath), member, args...);
  }

  std::string mAnswerPath;
  mutable std::mutex mCallsLock;
  std::vector<std::string> mCalls;
  std::function<void(const std::string&)> mHook;
};

}  // namespace sl::testing
