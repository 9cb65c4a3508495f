#include "platform/RemovableDrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {

// The mount table escapes blanks and other separators as octal ("\040").
QString UnescapeMountField(const QByteArray& field)
{
    QByteArray text;
    for (qsizetype i = 0; i < field.size(); ++i) {
        bool octal = false;
        if (field[i] == '\\' && i + 3 < field.size()) {
            const int code = field.mid(i + 1, 3).toInt(&octal, 8);
            if (octal && code < 256) {
                text.append(char(code));
                i += 3;
                continue;
            }
        }
        text.append(field[i]);
    }
    return QString::fromUtf8(text);
}

// Whether the disk that holds the block device (itself, or "sdb" for the partition "sdb1") is
// flagged removable by the kernel.
bool IsRemovableDevice(const QString& device, const QString& blockFolder)
{
    if (!device.startsWith("/dev/"))
        return false;
    const QFileInfo info(device); // "/dev/disk/by-label/..." names a link to the device
    const QString name = (info.exists() ? info.canonicalFilePath() : device).section('/', -1);
    if (name.isEmpty())
        return false;
    // A disk is a folder of its own; a partition is a subfolder of its disk.
    const QDir block(blockFolder);
    for (const QString& disk : block.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (disk != name && !QFileInfo::exists(block.filePath(disk + "/" + name)))
            continue;
        QFile removable(block.filePath(disk + "/removable"));
        return removable.open(QIODevice::ReadOnly) && removable.readAll().trimmed() == "1";
    }
    return false;
}

} // namespace

std::vector<std::string> RemovableMountPoints(const std::string& mountTable, const std::string& blockFolder)
{
    std::vector<std::string> roots;
    QFile table(QString::fromStdString(mountTable));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return roots;
    const QString blocks = QString::fromStdString(blockFolder);
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (IsRemovableDevice(UnescapeMountField(fields[0]), blocks))
            roots.push_back(UnescapeMountField(fields[1]).toStdString());
    }
    return roots;
}

} // namespace platform
