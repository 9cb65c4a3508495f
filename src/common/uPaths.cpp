#include "common/uPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

TPaths& Paths()
{
    static TPaths paths = [] {
        TPaths defaults;
        // The program's own folder, known before the application object exists (the options are
        // read first, and their help shows this default).
        defaults.ProgramFolder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath().toStdString();
        defaults.SettingsFolder =
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath("tavrin").toStdString();
        return defaults;
    }();
    return paths;
}
