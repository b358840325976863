#pragma once
// Imports and the collection of unused images exclude each other around the store's files: an
// import's "already stored" check and its refresh of the blob's time, and a collection's last
// look at a blob before moving it, never interleave.
#include <mutex>

namespace velmor {

// One per process, as there is one vault at a time.
std::mutex& asset_store_lock();

}  // namespace velmor
