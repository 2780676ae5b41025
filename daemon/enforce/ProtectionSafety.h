#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// Decides whether a host path may be protected at all. Refuses "/" (and so
// anything that would contain it), paths that are not absolute or that hold
// "." or ".." components, and anything that contains or lies inside one of
// the forbidden paths (the daemon's data and socket folders, its binary, the
// install's bin/, data/ and skins/). Pure: it compares the paths as given, so
// the caller passes canonical paths (symbolic links resolved) on both sides.
class ProtectionSafety {
public:
    // The normal form of an absolute path: repeated and trailing slashes
    // dropped ("//" is "/"); nothing when it is not absolute or holds "." or "..".
    static std::optional<std::string> Normalize(std::string_view path);

    // Nothing when `path` may be protected, else the reason it may not.
    static std::optional<std::string> Refusal(std::string_view path, std::span<const std::string> forbidden);

    // True when `inner` is `outer` or lies below it (both normal forms).
    static bool IsWithin(std::string_view inner, std::string_view outer);
};
