#include "uPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

TPaths& Paths()
{
    static TPaths paths = [] {
        TPaths defaults;
        if (QCoreApplication::instance())
            defaults.ProgramFolder = QCoreApplication::applicationDirPath().toStdString();
        defaults.SettingsFolder =
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath("tavrin").toStdString();
        return defaults;
    }();
    return paths;
}
