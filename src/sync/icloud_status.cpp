#include "sync/icloud_status.h"

namespace velmor {

void initialize_icloud_status_cache(AppHandle&, AppState&) {}
void warm_icloud_container_best_effort(AppHandle&, AppState&) {}

}  // namespace velmor
