/*
 * Resolves the device's socket path under the sysroot.
 */
#include "platform/DevicePath.h"

#include "platform/Sysroot.h"

std::filesystem::path DeviceSocketPath()
{
    return SysrootPath("run/ostrel/Ostrel.vxd");
}
