#include "applicationsharing/WindowContentRMI.h"

#include "ClassVersion.h"
#include "graphic/Bitmap.h"
#include "graphic/Rectlist.h"
#include "graphic/Region.h"
#include "graphic/StatBitArray.h"

namespace service {

void WindowContentRMI::reflectClass(sl::ClassRecipe<WindowContentRMI>& recipe)
{
  static sl::ClassVersion version(sl::ClassVersion::Type(64), "WindowContentRMI", "Revision: 1.29 $",
                                  "Revision: 1.29 $");
  recipe.record()->mClassVersion = &version;
  const long inherited = recipe.record()->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT);
  recipe.behaviour(static_cast<unsigned long>(inherited < 0 ? 0 : inherited) | sl::IS_INTERFACE);
  registerRecordingStreamSource(recipe);
  recipe.property("mDebugName", &WindowContentRMI::mDebugName);
}

WindowContentRMI::WindowContentRMI()
{
  addLifeCycleMark(hx::LifeCycleState(cStreamSourceConstructed | cContentConstructed));
}

WindowContentRMI::WindowContentRMI(const std::string& path) : RecordingStreamSourceBase(path)
{
  addLifeCycleMark(hx::LifeCycleState(cStreamSourceConstructed | cContentConstructed));
}

WindowContentRMI::~WindowContentRMI()
{
  addLifeCycleMark(hx::LifeCycleState(cContentDestroyed));
  hx::delegate::CallBack::disconnect_all();
}

bool WindowContentRMI::equals(const WindowContentRMI&) const { return false; }

void WindowContentRMI::ConnectPaintingEvents(const ExportInterface&) {}

void WindowContentRMI::UpdatePaintingRegion(const hx::Point&, const hx::Region&, hx::Region&, const hx::Region&,
                                            unsigned int, const applicationsharing::ColorFilterUrpAdapter&, bool)
{
}

hx::ErrorID WindowContentRMI::Paint(hx::Bitmap&, bool) { return hx::dl_ServiceNotSupported; }

void WindowContentRMI::ConnectRecordingEvents(const ExportInterface&) {}

void WindowContentRMI::UpdateRecordingRegion(const hx::Point&, const hx::Region&, hx::Region&, const hx::Region&,
                                             unsigned int, const applicationsharing::ColorFilterUrpAdapter&, bool)
{
}

hx::ErrorID WindowContentRMI::RecordFrame(bool) { return hx::dl_ServiceNotSupported; }

void WindowContentRMI::ConnectServerEvents(const ExportInterface&, const SmartPtr<SharedClientControl>&) {}

void WindowContentRMI::UpdateServerRegion(const hx::Point&, const hx::Region&, hx::Rectlist&, const hx::Region&,
                                          unsigned int, const applicationsharing::ColorFilterUrpAdapter&, bool)
{
}

bool WindowContentRMI::BroadcastDelta(hx::StatBitArray, hx::StatBitArray*, hx::StatBitArray) { return false; }

}  // namespace service
