/*
 * Borrows the configuration and the interface's file table without copying them.
 */
#include "config/application_context.h"

namespace velmor {

ApplicationContext build_application_context() { return ApplicationContext{&app_config(), embedded_assets()}; }

}  // namespace velmor
