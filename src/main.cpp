/*
 * Passes the command line to platform::run and exits with its result.
 */
#include "platform/run.h"

int main(int argc, char** argv) { return velmor::platform::run(argc, argv); }
