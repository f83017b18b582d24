// The compiled parts of Boost.Asio, built once for the library and for
// everything that links it.
#include <boost/asio/impl/src.hpp>
