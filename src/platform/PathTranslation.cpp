/*
 * Translates between drive-letter paths and host paths through the drive map's roots, refusing
 * whatever either side cannot represent. ToHostPath checks the drive-letter form, then appends
 * each backslash-separated part below the root once CheckPart has vetted it. ToWindowsPath
 * normalises the host path and picks the drive with the longest matching root. Both report a
 * refusal as an empty path with a message quoting the input.
 */
#include "platform/PathTranslation.h"

#include "protocol/AsciiCase.h"

#include <algorithm>

namespace {

TranslatedPath Refuse(std::string_view path, std::string_view reason)
{
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about
    // "literal" + std::string in optimised builds.
    std::string error = "\"";
    error.append(path).append("\" ").append(reason);
    return {"", std::move(error)};
}

std::string_view CheckPart(std::string_view part)
{
    if (part == "." || part == "..")
        return "has a \".\" or \"..\" part, which a protected path may not hold";
    if (part.find('/') != std::string_view::npos)
        return "holds a \"/\" in a name, which a host path cannot represent";
    if (part.find('\0') != std::string_view::npos)
        return "holds a NUL byte";
    return {};
}

// A root matches whole components only: "/home/an" is not below "/home/a", because the character
// after the prefix must be a slash.
bool IsBelowRoot(const std::string& path, const std::string& root)
{
    if (root == "/")
        return true;
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

std::string RelativeToRoot(const std::string& path, const std::string& root)
{
    if (path == root)
        return {};
    // For root "/" only the leading slash is dropped; otherwise the root and its separator are
    // dropped, so "/mnt/d/x" under "/mnt/d" gives "x".
    return path.substr(root == "/" ? 1 : root.size() + 1);
}

} // namespace

TranslatedPath ToHostPath(const DriveMap& drives, std::string_view windowsPath)
{
    if (windowsPath.empty())
        return Refuse(windowsPath, "is empty");
    if (windowsPath.size() > kMaxWindowsPathLength)
        return Refuse(windowsPath, "is longer than 259 characters");
    if (!IsAsciiLetter(windowsPath[0]))
        return Refuse(windowsPath, "does not start with a drive letter");
    std::string_view rest = windowsPath.substr(1);
    // After the letter, only nothing, ":" alone or ":\" followed by more is accepted. "D", "D:"
    // and "D:\DATA" pass; "D:DATA" is refused.
    if (!rest.empty() && (rest[0] != ':' || (rest.size() > 1 && rest[1] != '\\')))
        return Refuse(windowsPath, "is not a full path (a drive letter, a colon and a backslash)");
    // Drops the colon. The backslash after it then makes an empty first part, which the loop
    // skips.
    rest.remove_prefix(std::min<std::size_t>(rest.size(), 1));
    const auto root = drives.RootOf(windowsPath[0]);
    if (!root)
        return Refuse(windowsPath, "is on a drive that does not exist");

    std::string host = root->string();
    std::size_t partCount = 0;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\\'), rest.size());
        const std::string_view part = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // Empty parts from doubled or trailing backslashes are skipped, so "C:\A\\B" maps like
        // "C:\A\B".
        if (part.empty())
            continue;
        if (const auto reason = CheckPart(part); !reason.empty())
            return Refuse(windowsPath, reason);
        if (host.back() != '/')
            host += '/';
        host.append(part);
        ++partCount;
    }
    // A trailing backslash becomes a slash only when some part was added, so "D:\" gives the bare
    // root.
    if (windowsPath.back() == '\\' && partCount > 0)
        host += '/';
    return {host, ""};
}

TranslatedPath ToWindowsPath(const DriveMap& drives, std::string_view hostPath)
{
    if (hostPath.empty() || hostPath[0] != '/')
        return Refuse(hostPath, "is not an absolute path");
    // lexically_normal resolves "." and ".." textually, without touching the disk, but keeps a
    // trailing slash. That slash is dropped so root comparisons never see a separator at the end.
    std::string normal = std::filesystem::path(hostPath).lexically_normal().string();
    if (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    const bool endsInSlash = hostPath.size() > 1 && hostPath.back() == '/';

    const DriveMapping* best = nullptr;
    for (const auto& drive : drives.Drives()) {
        const std::string root = drive.root.string();
        if (IsBelowRoot(normal, root) && (best == nullptr || root.size() > best->root.string().size()))
            best = &drive;
    }
    if (best == nullptr)
        return Refuse(hostPath, "lies on no drive of the drive map");

    std::string rest = RelativeToRoot(normal, best->root.string());
    if (rest.find('\\') != std::string::npos)
        return Refuse(hostPath, "holds a backslash in a name, which a Windows path cannot represent");
    std::replace(rest.begin(), rest.end(), '/', '\\');
    std::string windows = std::string(1, best->letter) + ":\\" + rest;
    if (endsInSlash && !rest.empty())
        windows += '\\';
    if (windows.size() > kMaxWindowsPathLength)
        return Refuse(hostPath, "gives a path longer than 259 characters");
    return {windows, ""};
}
