#include "assets/asset_store_lock.h"

namespace velmor {

std::mutex& asset_store_lock() {
  static std::mutex* lock = new std::mutex();  // preview and paste threads may outlive statics
  return *lock;
}

}  // namespace velmor
