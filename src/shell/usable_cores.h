#pragma once
// How many cores this process may run on, for sizing its thread pools.
namespace velmor {

// The cores in the process's affinity mask: a process held to fewer cores than the machine has
// (taskset, a container's cpuset) gains nothing from more threads than that, while
// std::thread::hardware_concurrency() counts every core. At least 1.
unsigned usable_cores();

}  // namespace velmor
