#pragma once
// service::recording::RecordingStreamSourceHelperRMI: a reflected type that
// is never made; its record only names the method through which every
// recordable object hands out its RecordingStreamSourceLCI, so that the
// recorder can ask any object for it by name (obtain) instead of casting.
//
// obtain runs on the calling thread and only reads the object's record.
#include "presentation/IExternizable.h"
#include "ErrorID.h"

namespace service::recording {

class RecordingStreamSourceLCI;

class RecordingStreamSourceHelperRMI : public sl::IExternizable {
  SL_EXTERNIZABLE_CLASS(RecordingStreamSourceHelperRMI)

public:
  using SlBaseClass = sl::IExternizable;
  static void reflectClass(sl::ClassRecipe<RecordingStreamSourceHelperRMI>& recipe);

  // Only its record is used.
  void getRecordingStreamSourceLCI(RecordingStreamSourceLCI** out);

  // The interface of `source`, through the method of that name in the
  // source's own record: NoError with `out` set (null when the source hands
  // out none); sl_UnknownMethod when the source's class has no such method
  // (and does not take the failed call itself); sl_ObjectIsFinishing when it
  // shuts down. `out` is null after any error.
  static hx::ErrorID obtain(sl::IExternizable& source, RecordingStreamSourceLCI*& out);

private:
  RecordingStreamSourceHelperRMI() = default;
};

}  // namespace service::recording
