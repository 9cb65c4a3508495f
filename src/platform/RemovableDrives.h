#pragma once
// The mounted removable drives (USB sticks, cards) of the machine.

#include <string>
#include <vector>

namespace platform {

// The mount points of the block devices that the kernel flags removable, in the order of the
// mount table. A partition counts when its disk is removable. The files are parameters so that a
// test can hand in its own mount table and block device folder.
std::vector<std::string> RemovableMountPoints(const std::string& mountTable = "/proc/mounts",
                                              const std::string& blockFolder = "/sys/block");

} // namespace platform
