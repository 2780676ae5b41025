#pragma once

#include <QFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMimeDatabase>
#include <QString>

#include <deque>

// Icons and type names of files, folders and drives, found from the name
// alone through the MIME database: never by opening a file, since a fully
// protected file cannot be opened and reading 100,000 files would be slow.
// Each MIME type's icon and type name are looked up once; rows hold an index
// into the image list, which this object owns and the list shares.
class ShellFileInfo {
public:
    struct Info {
        int iconIndex = -1;
        QString typeName;
    };

    ShellFileInfo();

    // A file by its name (a full host path or the name alone).
    const Info& ForFile(const QString& fileName);
    const Info& ForFolder();
    const Info& ForDrive();
    // A host path whose kind is known.
    const Info& ForPath(const QString& path, bool isFolder) { return isFolder ? ForFolder() : ForFile(path); }

    const QList<QIcon>& ImageList() const { return m_images; }

private:
    const Info& ForMimeType(const QMimeType& type, QFileIconProvider::IconType fallback);
    int AddIcon(const QIcon& icon);

    QMimeDatabase m_mimeDatabase;
    QFileIconProvider m_iconProvider;
    QHash<QString, int> m_infoByMimeName;
    std::deque<Info> m_infos; // a deque: references handed out stay valid
    QList<QIcon> m_images;
    int m_nDriveInfo = -1;
};
