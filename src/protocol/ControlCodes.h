#pragma once

#include <cstdint>

// The control codes understood by the protection daemon.
constexpr std::uint32_t IOCTL_GET_STATE = 994;
constexpr std::uint32_t IOCTL_INIT_LIST = 995;
constexpr std::uint32_t IOCTL_SET_STARTUP_LINK = 996;
constexpr std::uint32_t IOCTL_CHANGE_PASSWORD = 999;
constexpr std::uint32_t IOCTL_ADD_ITEM = 1000;
constexpr std::uint32_t IOCTL_REMOVE_ITEM = 1001;
constexpr std::uint32_t IOCTL_PAUSE_ALL = 1002;
constexpr std::uint32_t IOCTL_CHECK_PASSWORD = 1003;
constexpr std::uint32_t IOCTL_SET_ITEM_STATE = 1005;
constexpr std::uint32_t IOCTL_RESUME_ALL = 1006;
constexpr std::uint32_t IOCTL_EXIT = 0xFFFFFFFF;

// Our own read-only, password-checked queries (answers in QueryAnswers.h).
// The state of every item, as the daemon holds it.
constexpr std::uint32_t IOCTL_GET_ITEM_STATES = 1100;
// The entries of one folder inside a held folder or drive item, which the
// desktop user may be unable to list (full protection denies it).
constexpr std::uint32_t IOCTL_GET_FOLDER_ENTRIES = 1101;
// The most recent denied opens and execs of fully protected items.
constexpr std::uint32_t IOCTL_GET_DENIALS = 1102;
// The most recent tamperings with write-protected items (TamperAnswers.h).
constexpr std::uint32_t IOCTL_GET_TAMPERING = 1103;

// Daemon states reported by IOCTL_GET_STATE.
constexpr std::uint32_t kStateStarting = 0;
constexpr std::uint32_t kStateNeedsList = 1;
constexpr std::uint32_t kStateReady = 2;

// The change-password buffer is always sent with this length.
constexpr std::size_t kChangePasswordBufferSize = 63;
