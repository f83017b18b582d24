#pragma once
// sl::curlInit: the connection strategy's part of the serialization
// library's first start. It pushes the production creators of the four
// system-interface registries (the curl wrapper onto all four curl stacks
// and once more onto stack 1, the socket wrapper, the system's proxy source
// and the detection) and brings up libcurl's global state on the calling
// thread. Nothing pops the production creators again.
//
// Call it once per process, from the library's start, before any thread
// makes a transfer: libcurl's global start is not thread-safe.
namespace sl {

// Always 0.
int curlInit();

}  // namespace sl
