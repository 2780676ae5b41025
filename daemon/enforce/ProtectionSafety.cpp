/*
 * Decides whether a path may be protected: it is normalized, the root is refused, and a path lying
 * inside a guarded path or containing one is refused, compared by whole components.
 */
#include "daemon/enforce/ProtectionSafety.h"

#include <algorithm>

std::optional<std::string> ProtectionSafety::Normalize(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    std::string normal;
    std::size_t position = 0;
    while (position < path.size()) {
        while (position < path.size() && path[position] == '/')
            ++position;
        const std::size_t end = std::min(path.find('/', position), path.size());
        const std::string_view component = path.substr(position, end - position);
        if (component == "." || component == "..")
            return std::nullopt;
        if (!component.empty()) {
            normal += '/';
            normal += component;
        }
        position = end;
    }
    // Repeated and trailing slashes are dropped: "//a//b/" becomes "/a/b", and a path of slashes
    // only becomes "/".
    return normal.empty() ? std::string("/") : normal;
}

bool ProtectionSafety::IsWithin(std::string_view inner, std::string_view outer)
{
    if (outer == "/")
        return true;
    // The boundary test keeps /ab from counting as inside /a, while /a and /a/b both do.
    return inner.starts_with(outer) && (inner.size() == outer.size() || inner[outer.size()] == '/');
}

std::optional<std::string> ProtectionSafety::Refusal(std::string_view path, std::span<const std::string> forbidden)
{
    const auto normal = Normalize(path);
    if (!normal)
        return "not an absolute path without \".\" or \"..\": " + std::string(path);
    if (*normal == "/")
        return std::string("the root folder \"/\" would lock the whole system");
    for (const std::string& guarded : forbidden) {
        const auto guardedNormal = Normalize(guarded);
        // A guarded path that cannot be normalized refuses every item rather than being skipped.
        if (!guardedNormal)
            return "the guarded path \"" + guarded + "\" is not absolute: nothing can be checked against it";
        if (IsWithin(*normal, *guardedNormal))
            return *normal + " lies inside " + *guardedNormal + ", which the system needs";
        if (IsWithin(*guardedNormal, *normal))
            return *normal + " contains " + *guardedNormal + ", which the system needs";
    }
    return std::nullopt;
}
