#pragma once
// application::dm::checkedCast: the one conversion of a domain object made
// by a repository to the class a caller asks for. The class of an object
// built from the key/value store comes from a field that any client may
// write, so a conversion never trusts it: it is a dynamic cast, and an
// object of another class gives an empty pointer.
//
// bindCheckedCast wraps a typed success callback for the repositories'
// untyped answers: an object of another class (or none) goes to the error
// callback as sl_WrongType instead. Both run on the calling thread and do
// nothing else; answers stay where the repository posted them.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"

#include <boost/function.hpp>

namespace application::dm {

template <class T, class From>
SmartPtr<T> checkedCast(const SmartPtr<From>& object)
{
  return SmartPtr<T>(dynamic_cast<T*>(object.get()));
}

template <class T, class From = DomainObject>
boost::function<void(const SmartPtr<From>&)> bindCheckedCast(const boost::function<void(const SmartPtr<T>&)>& onObject,
                                                             const boost::function<void(hx::ErrorID)>& onError)
{
  return [onObject, onError](const SmartPtr<From>& object) {
    const SmartPtr<T> typed = checkedCast<T>(object);
    if (!typed) {
      if (onError) onError(hx::sl_WrongType);
      return;
    }
    if (onObject) onObject(typed);
  };
}

}  // namespace application::dm
