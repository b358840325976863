#pragma once
// The trash lock of the application state serialises every command that changes the trash.
// A holder that ended abnormally leaves it broken for the rest of the run; later takers answer
// with this error and do nothing.
#include "shell/app_error.h"

namespace velmor {

inline AppError trash_state_unavailable() { return app_error("Internal", "Trash state unavailable"); }

}  // namespace velmor
