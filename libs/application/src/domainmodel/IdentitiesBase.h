#pragma once
// application::dm::IdentitiesBase: an ordered list of identities, as lists
// of inquiries and of sessions travel.
#include <deque>

namespace application::dm {

template <class T>
using IdentitiesBase = std::deque<T>;

}  // namespace application::dm
