/*
 * Finds icons and type names from a file's name through the MIME database and caches one Info per
 * MIME type name. The image list therefore grows by one icon per distinct type, not per file.
 * Drives share a single Info that is made on first use.
 */
#include "listview/ShellFileInfo.h"

namespace {

// The name after the last slash: the MIME database matches names, and this
// keeps it from ever looking at the path's folders.
QString NameOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

ShellFileInfo::ShellFileInfo() = default;

const ShellFileInfo::Info& ShellFileInfo::ForFile(const QString& fileName)
{
    // MatchExtension matches on the name alone, so the file is never read; a name with no known
    // extension gets the database's default type and shares that type's cached Info.
    return ForMimeType(m_mimeDatabase.mimeTypeForFile(NameOf(fileName), QMimeDatabase::MatchExtension),
                       QFileIconProvider::File);
}

const ShellFileInfo::Info& ShellFileInfo::ForFolder()
{
    return ForMimeType(m_mimeDatabase.mimeTypeForName(QStringLiteral("inode/directory")), QFileIconProvider::Folder);
}

const ShellFileInfo::Info& ShellFileInfo::ForDrive()
{
    // The drive Info has no type name; m_nDriveInfo keeps its position in m_infos once it exists.
    if (m_nDriveInfo < 0) {
        m_infos.push_back(Info{AddIcon(m_iconProvider.icon(QFileIconProvider::Drive)), QString()});
        m_nDriveInfo = static_cast<int>(m_infos.size()) - 1;
    }
    return m_infos[static_cast<std::size_t>(m_nDriveInfo)];
}

const ShellFileInfo::Info& ShellFileInfo::ForMimeType(const QMimeType& type, QFileIconProvider::IconType fallback)
{
    const QString name = type.name();
    const auto found = m_infoByMimeName.constFind(name);
    if (found != m_infoByMimeName.constEnd())
        return m_infos[static_cast<std::size_t>(found.value())];
    const QIcon icon =
        QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), m_iconProvider.icon(fallback)));
    m_infos.push_back(Info{AddIcon(icon), type.comment()});
    const int index = static_cast<int>(m_infos.size()) - 1;
    // Cached by MIME type name, so later files of that type reuse this Info and its icon index.
    m_infoByMimeName.insert(name, index);
    return m_infos[static_cast<std::size_t>(index)];
}

int ShellFileInfo::AddIcon(const QIcon& icon)
{
    m_images.append(icon);
    return static_cast<int>(m_images.size()) - 1;
}
