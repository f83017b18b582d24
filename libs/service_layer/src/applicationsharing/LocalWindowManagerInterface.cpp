#include "applicationsharing/LocalWindowManagerInterface.h"

#include "applicationsharing/LocalWindowNodeInterface.h"
#include "applicationsharing/WindowBmpContentSupport.h"
#include "applicationsharing/WindowProperties.h"
#include "applicationsharing/WindowTreeSlots.h"
#include "graphic/Bitmap.h"
#include "io/File.h"
#include "remote_control/MouseAction.h"

namespace service {

void LocalWindowManagerInterface::reflectClass(sl::ClassRecipe<LocalWindowManagerInterface>& recipe)
{
  sl::TypeInfo* record = recipe.record();
  bmp_content::describeLayer(record, "LocalWindowManagerInterface", nullptr, sl::IS_SYSTEM);
  record->mCreator = &LocalWindowManagerInterface::CreateClass_;
  window_tree::declareAt(record, "LocalWindowManagerInterface", cDeclarationLine);
  recipe.method("getLocalWindowManagerInterface", sl::METHOD_PRIVATE,
                &LocalWindowManagerInterface::getLocalWindowManagerInterface);
}

sl::ISerializable* LocalWindowManagerInterface::CreateClass_(const std::string&, sl::BehaviourTraitsConstants, bool,
                                                             unsigned int, unsigned int)
{
  return nullptr;
}

LocalWindowManagerInterface::~LocalWindowManagerInterface() = default;

void LocalWindowManagerInterface::onObjectHomeConnected()
{
  sl::IExternizable::onObjectHomeConnected();
  {
    hx::threading::WriteHold hold(*this);
    mConnected = true;
  }
  mSubscribtionStateChangeEvent();
}

void LocalWindowManagerInterface::onObjectHomeDisconnected(hx::ErrorID error)
{
  sl::IExternizable::onObjectHomeDisconnected(error);
  {
    hx::threading::WriteHold hold(*this);
    mConnected = false;
    mLastError = error;
  }
  mSubscribtionStateChangeEvent();
}

bool LocalWindowManagerInterface::isConnected() const
{
  hx::threading::ReadHold hold(*this);
  return mConnected;
}

hx::ErrorID LocalWindowManagerInterface::getLastError() const
{
  hx::threading::ReadHold hold(*this);
  return mLastError;
}

hx::ErrorID LocalWindowManagerInterface::InsertSnapshot(hx::io::File&) { return hx::dl_ServiceNotSupported; }

// The process-wide defaults: made once on first use, never emitted.
LocalWindowManagerInterface::ReplaceBitmapEvent& LocalWindowManagerInterface::GetReplaceBitmapEvent()
{
  static ReplaceBitmapEvent gNever;
  return gNever;
}

LocalWindowManagerInterface::InvalidRegionEvent& LocalWindowManagerInterface::GetInvalidRegionEvent()
{
  static InvalidRegionEvent gNever;
  return gNever;
}

LocalWindowManagerInterface::ChangedViewEvent& LocalWindowManagerInterface::getChangedViewEvent()
{
  static ChangedViewEvent gNever;
  return gNever;
}

SmartPtr<hx::Bitmap> LocalWindowManagerInterface::GetBitmap() { return SmartPtr<hx::Bitmap>(); }

void LocalWindowManagerInterface::Paint(hx::Bitmap&, int) {}

void LocalWindowManagerInterface::OnPaintMouse(const remote_control::MouseAction&) {}

void LocalWindowManagerInterface::PausePaint(bool) {}

hx::ErrorID LocalWindowManagerInterface::ActivateVisualGrabbing(bool) { return hx::NoError; }

hx::ErrorID LocalWindowManagerInterface::PauseVisualGrabbing(bool) { return hx::NoError; }

void LocalWindowManagerInterface::SetVisibleMonitorRegion(const hx::Region&) {}

void LocalWindowManagerInterface::ConfigureCapturingWindow(unsigned int, SHOW_STATE, unsigned int) {}

const hx::Region& LocalWindowManagerInterface::getVisibleMonitorRegion() const
{
  static const hx::Region gEmpty;
  return gEmpty;
}

const std::vector<hx::Rect>& LocalWindowManagerInterface::getMonitorList() const
{
  static const std::vector<hx::Rect> gEmpty;
  return gEmpty;
}

void LocalWindowManagerInterface::GetWindowList(std::list<unsigned int>&) const {}

SmartPtr<LocalWindowNodeInterface> LocalWindowManagerInterface::GetWindowFromPos(SHOW_STATE, const hx::Point&) const
{
  return SmartPtr<LocalWindowNodeInterface>();
}

SmartPtr<LocalWindowNodeInterface> LocalWindowManagerInterface::GetWindowNode(unsigned int)
{
  return SmartPtr<LocalWindowNodeInterface>();
}

void LocalWindowManagerInterface::getLocalWindowManagerInterface(LocalWindowManagerInterface** out)
{
  if (out != nullptr) *out = this;
}

}  // namespace service
