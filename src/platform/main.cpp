// The velmor executable's entry: the desktop host's start-up and its event loop (platform/run.h).
#include "platform/run.h"

int main(int argc, char** argv) { return velmor::platform::run(argc, argv); }
