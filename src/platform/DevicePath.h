#pragma once

#include <filesystem>
#include <string_view>

// The daemon's device, named as the program names it.
constexpr std::string_view kDeviceName = "\\\\.\\Ostrel.vxd";

// The Unix socket that stands for the device: <sysroot>/run/ostrel/Ostrel.vxd.
std::filesystem::path DeviceSocketPath();
