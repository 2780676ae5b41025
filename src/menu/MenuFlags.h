#pragma once

#include <cstdint>

// Menu item flags, as stored in menu templates and in a menu's items.
inline constexpr std::uint32_t MF_STRING = 0x0000;
inline constexpr std::uint32_t MF_GRAYED = 0x0001;
inline constexpr std::uint32_t MF_DISABLED = 0x0002;
inline constexpr std::uint32_t MF_CHECKED = 0x0008;
inline constexpr std::uint32_t MF_POPUP = 0x0010;
inline constexpr std::uint32_t MF_END = 0x0080;
inline constexpr std::uint32_t MF_OWNERDRAW = 0x0100;
inline constexpr std::uint32_t MF_BYPOSITION = 0x0400;
inline constexpr std::uint32_t MF_SEPARATOR = 0x0800;

// The state bits of an item: what it shows, not what it is.
inline constexpr std::uint32_t kMenuStateMask = MF_GRAYED | MF_DISABLED | MF_CHECKED;

// The state of an item in a draw request.
inline constexpr unsigned ODS_SELECTED = 0x0001;
inline constexpr unsigned ODS_GRAYED = 0x0002;
inline constexpr unsigned ODS_DISABLED = 0x0004;
inline constexpr unsigned ODS_CHECKED = 0x0008;

// The answer of a mnemonic lookup that runs the item it names.
inline constexpr std::uint32_t MNC_EXECUTE = 2;
