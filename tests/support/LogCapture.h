#pragma once
// Collects the lines written to one log category while it lives, so a test can check what an
// engineer would read.

#include <QLoggingCategory>
#include <QString>

#include <algorithm>
#include <string>
#include <vector>

class LogCapture {
public:
    explicit LogCapture(const char* category) : FPrevious(qInstallMessageHandler(&Record))
    {
        Category() = category;
        Lines().clear();
    }
    ~LogCapture() { qInstallMessageHandler(FPrevious); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static const std::vector<std::string>& All() { return Lines(); }
    // The lines that contain every one of the texts.
    static std::vector<std::string> Containing(std::initializer_list<std::string> texts)
    {
        std::vector<std::string> found;
        for (const std::string& line : Lines())
            if (std::all_of(texts.begin(), texts.end(), [&](const std::string& t) { return line.find(t) != std::string::npos; }))
                found.push_back(line);
        return found;
    }

private:
    QtMessageHandler FPrevious;

    static std::string& Category()
    {
        static std::string category;
        return category;
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Record(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        if (context.category && Category() == context.category)
            Lines().push_back(text.toStdString());
    }
};
