#pragma once
// Fixtures of the common helpers' tests: a settings folder of their own, and counters of what the
// helpers report to the log.

#include "common/uAssert.h"
#include "common/uPaths.h"

#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <string>
#include <vector>

// Points the settings (and the drive roots) at a fresh temporary folder while it lives.
class TTemporarySettings {
public:
    TTemporarySettings()
        : FSaved(Paths())
    {
        Paths().SettingsFolder = Path("settings");
    }
    ~TTemporarySettings() { Paths() = FSaved; }
    TTemporarySettings(const TTemporarySettings&) = delete;
    TTemporarySettings& operator=(const TTemporarySettings&) = delete;

    // A path inside the temporary folder.
    std::string Path(const QString& name) const { return FFolder.filePath(name).toStdString(); }

private:
    QTemporaryDir FFolder;
    TPaths FSaved;
};

// Collects the warnings of the "tavrin." log categories and the caught exceptions while it lives.
class TLogRecorder {
public:
    TLogRecorder()
    {
        Warnings().clear();
        CaughtExceptions().clear();
        FPreviousHandler = qInstallMessageHandler(&RecordWarning);
        SetCaughtExceptionRecorder(&RecordCaughtException);
    }
    ~TLogRecorder()
    {
        qInstallMessageHandler(FPreviousHandler);
        SetCaughtExceptionRecorder(nullptr);
    }
    TLogRecorder(const TLogRecorder&) = delete;
    TLogRecorder& operator=(const TLogRecorder&) = delete;

    static std::vector<std::string>& Warnings()
    {
        static std::vector<std::string> warnings;
        return warnings;
    }
    static std::vector<std::string>& CaughtExceptions()
    {
        static std::vector<std::string> texts;
        return texts;
    }

private:
    QtMessageHandler FPreviousHandler;

    static void RecordWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg && context.category && QString(context.category).startsWith("tavrin."))
            Warnings().push_back(message.toStdString());
    }
    // The text the error log writes for a caught exception.
    static void RecordCaughtException(const std::exception&, const std::string& text) { CaughtExceptions().push_back(text); }
};
