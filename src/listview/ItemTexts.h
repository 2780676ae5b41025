#pragma once

#include <cstdint>
#include <string>

// The texts of the item list's columns. Plain functions of their values, so
// that the list control and the tests share them.

// A file's size in decimal units: "999 Bytes", "1 KB", "999 KB", "1 MB",
// "1 GB". The whole 64-bit size counts.
std::string FileSizeText(std::uint64_t size);

// A drive's space in binary units: up to 1024 bytes "1024Bytes", then whole
// "KB" and "MB", and from 1025 MB on gigabytes with two decimals of the
// gigabyte, cut rather than rounded ("4.00GB", "20.50GB").
std::string SpaceText(std::uint64_t bytes);

// The name of a drive type 0 to 6 ("Unknown" to "RamDisk"); empty otherwise.
std::string DriveTypeText(int driveType);

// A last-write time in local time, "2002-08-04 14:30"; empty for a time that
// could not be read.
std::string ModifiedTimeText(std::int64_t secondsSinceEpoch);

// The State column: "Protected" for a protected item, "Pause" otherwise.
std::string StateText(std::int32_t state);
