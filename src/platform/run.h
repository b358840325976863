#pragma once
// The program's start-up: environment files, the application context on its own thread, the
// GTK application with its main window and setup, then the event loop.
namespace velmor::platform {

// Returns the process's exit status once the event loop has ended.
int run(int argc, char** argv);

}  // namespace velmor::platform
