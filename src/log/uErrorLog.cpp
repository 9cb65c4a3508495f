/*
 * Turns exceptions into entries of an XML log and then opens the critical error form.
 * HandleException and the recorder set by InitErrorLog gather class name, text and stack, and
 * LogException passes them to LogError, which loads the whole log, appends one entry and writes
 * everything back. ShowCriticalErrorForm reads the history afresh and shows it on the
 * user-interface thread. A single lock guards the file, while the form class and the shown flag
 * live in one unlocked state object.
 */
#include "log/uErrorLog.h"

#include "common/uAssert.h"
#include "common/uPaths.h"
#include "common/uSystemHelpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QSaveFile>
#include <QScopeGuard>
#include <QThread>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <boost/stacktrace.hpp>
#include <cxxabi.h>

#include <cstdlib>
#include <optional>
#include <typeinfo>
#include <vector>

namespace {

const QString LogNamespace = QStringLiteral("logging");
const QString LogFileName = QStringLiteral("tavrin.xml");
// Beside the program on a service installation only.
const QString MapFileName = QStringLiteral("tavrin.map");
// Frames deeper than this are dropped from the logged call stack.
constexpr std::size_t MaxStackFrames = 64;

struct TLogEntry {
    QString Stamp;
    QString Message;
    QStringList CallStack;
};
using TLogEntries = std::vector<TLogEntry>;

// InitErrorLog and DoneErrorLog change this state without a lock, and ShowCriticalErrorForm
// touches it only after it has made sure it runs on the user-interface thread.
struct TErrorLogState {
    TErrorFormClass FormClass;
    bool FormShown = false; // an error inside the open form logs, but opens no second form
};

TErrorLogState& State()
{
    static TErrorLogState state;
    return state;
}

QString ProgramFolder()
{
    return QDir::cleanPath(QDir(QString::fromStdString(Paths().ProgramFolder)).absolutePath());
}

// The mutex is not recursive: a function that holds it must not call LogError, ReadLogEntries,
// ClearLog or ReadLogBytes, or the thread waits for itself.
QMutex& FileLock()
{
    static QMutex lock;
    return lock;
}

// The long time format of the system locale without the time zone, as the panel's clock shows it.
QString StampNow()
{
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    // In a Qt time format "t" stands for the time zone, so "HH:mm:ss t" becomes "HH:mm:ss" once
    // the trailing blank is trimmed too.
    const QString timeFormat = locale.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed();
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') + now.time().toString(timeFormat);
}

// Runs readChild for every child element called name of the current element and skips the others.
template <typename ReadChild>
void ForEachChild(QXmlStreamReader& xml, QLatin1StringView name, ReadChild readChild)
{
    // The loop ends at the end tag of the current element or at a read error. readChild must
    // consume its element up to the end tag, as readElementText and a nested ForEachChild do;
    // otherwise the loop would go on inside the child. The name is compared without its namespace.
    while (xml.readNextStartElement()) {
        if (xml.name() == name)
            readChild();
        else
            xml.skipCurrentElement();
    }
}

TLogEntry ReadEntry(QXmlStreamReader& xml)
{
    TLogEntry entry;
    entry.Stamp = xml.attributes().value(QLatin1StringView("stamp")).toString();
    // WriteEntry puts one error element into each entry. Were there several, the last message
    // would win and the call stack lines would add up.
    ForEachChild(xml, QLatin1StringView("error"), [&] {
        entry.Message = xml.attributes().value(QLatin1StringView("msg")).toString();
        ForEachChild(xml, QLatin1StringView("calledby"), [&] { entry.CallStack << xml.readElementText(); });
    });
    return entry;
}

// The entries of the log, or nothing when the file is damaged or not a log.
std::optional<TLogEntries> ParseLog(QIODevice& file)
{
    QXmlStreamReader xml(&file);
    TLogEntries entries;
    if (!xml.readNextStartElement() || xml.name() != QLatin1StringView("tavrin"))
        return std::nullopt;
    ForEachChild(xml, QLatin1StringView("fatalerrors"), [&] {
        ForEachChild(xml, QLatin1StringView("time"), [&] { entries.push_back(ReadEntry(xml)); });
    });
    // Reads on to the end of the document, because damage behind the root element would otherwise
    // go unnoticed. A file cut off half-way has raised its error by then as well, so hasError
    // covers both cases.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        return std::nullopt;
    return entries;
}

std::optional<TLogEntries> ReadLog(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return ParseLog(file);
}

void WriteEntry(QXmlStreamWriter& xml, const TLogEntry& entry)
{
    xml.writeStartElement(LogNamespace, QStringLiteral("time"));
    xml.writeAttribute(QStringLiteral("stamp"), entry.Stamp);
    xml.writeStartElement(LogNamespace, QStringLiteral("error"));
    xml.writeAttribute(QStringLiteral("msg"), entry.Message);
    for (const QString& line : entry.CallStack)
        xml.writeTextElement(LogNamespace, QStringLiteral("calledby"), line);
    xml.writeEndElement();
    xml.writeEndElement();
}

// Replaces the file through a temporary one in the same folder (written, synced, renamed over),
// so a crash half-way leaves the previous file as it was.
bool WriteLog(const QString& path, const TLogEntries& entries)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeDefaultNamespace(LogNamespace);
    xml.writeStartElement(LogNamespace, QStringLiteral("tavrin"));
    // An empty log is a root element without children, which ParseLog reads back as an empty list
    // and not as damage.
    if (!entries.empty()) {
        xml.writeStartElement(LogNamespace, QStringLiteral("fatalerrors"));
        for (const TLogEntry& entry : entries)
            WriteEntry(xml, entry);
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    // After a write error commit is not reached, and the QSaveFile drops its temporary file when
    // it goes out of scope, leaving the log untouched.
    return !xml.hasError() && file.commit();
}

// A damaged log is renamed aside and a new one begins: refusing to log because an older file is
// broken would lose every later fatal error.
void SetAsideDamagedLog(const QString& path)
{
    // The time down to milliseconds keeps the names of several damaged logs apart; QFile::rename
    // does not overwrite an existing file.
    const QString aside = path + QStringLiteral(".corrupt-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
    if (QFile::rename(path, aside))
        qWarning("The error log %s cannot be read; kept as %s, a new log begins", qPrintable(path), qPrintable(aside));
    else
        qWarning("The error log %s cannot be read nor set aside; a new log replaces it", qPrintable(path));
}

// A missing file simply starts an empty list. A file that exists but cannot be opened is treated
// like a damaged one, since ReadLog gives nothing in both cases.
TLogEntries LoadEntriesForAppend(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {};
    if (auto entries = ReadLog(path))
        return std::move(*entries);
    SetAsideDamagedLog(path);
    return {};
}

QString Demangled(const char* name)
{
    if (!name)
        return QStringLiteral("unknown");
    int status = 0;
    // The demangler allocates its result with malloc, hence the release through free. When it
    // fails, the raw type name is logged instead.
    std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && text ? text.get() : name);
}

using TFrames = std::vector<boost::stacktrace::frame>;

// The stack from the caller of the function that calls this one, skipping ownFrames more frames
// of the error log between them.
[[gnu::noinline]] TFrames StackAbove(std::size_t ownFrames)
{
    // A skip of 1 leaves out this function; 2 its caller too.
    return boost::stacktrace::stacktrace(ownFrames + 2, MaxStackFrames).as_vector();
}

// Where the exception was raised, when it kept that; else the given stack of its handler.
TFrames RaisingOr(const std::exception& e, TFrames handler)
{
    // A cross-cast: it yields null unless the exception's own class also derives from
    // TRaisingSite.
    const auto* site = dynamic_cast<const TRaisingSite*>(&e);
    if (!site || site->RaisingStack().empty())
        return handler;
    TFrames frames;
    for (const void* address : site->RaisingStack())
        frames.emplace_back(address);
    return frames;
}

TCodeLocation LocationOf(const TFrames& stack)
{
    TCodeLocation where;
    if (stack.empty())
        return where;
    const boost::stacktrace::frame& top = stack[0];
    where.Address = reinterpret_cast<quintptr>(top.address());
    where.Line = static_cast<int>(top.source_line());
    if (where.Line > 0) {
        where.Procedure = QString::fromStdString(top.name());
        where.SourceFile = QFileInfo(QString::fromStdString(top.source_file())).fileName();
    }
    return where;
}

// One line per frame, innermost first, in the order the calledby elements are written.
QStringList StackLines(const TFrames& stack)
{
    QStringList lines;
    for (const boost::stacktrace::frame& frame : stack)
        lines << QString::fromStdString(boost::stacktrace::to_string(frame));
    return lines;
}

// Whatever fails while logging, the form still opens.
void LogException(const QString& className, const QString& text, const TFrames& stack)
{
    try {
        LogError(ExceptionMessage(className, LocationOf(stack), text), StackLines(stack));
    } catch (const std::exception& failure) {
        qWarning("The error log failed: %s", failure.what());
    }
    // LogError has released the file lock by now, which the form needs because ReadLogEntries
    // takes it again.
    ShowCriticalErrorForm();
}

// Installed into the common layer: the entry and the form as for an unhandled exception.
void RecordCaughtException(const std::exception& e, const std::string& context)
{
    // Without a raising site the top frame is the catcher: skip this recorder and LogCaughtException.
    LogException(Demangled(typeid(e).name()), QStringLiteral("catched exception: ") + QString::fromStdString(context),
                 RaisingOr(e, StackAbove(1)));
}

// A drive whose root holds the program folder is the program's own, not a stick to copy to.
bool HoldsProgram(const QString& driveRoot)
{
    const QString root = QDir::cleanPath(QDir(driveRoot).absolutePath());
    const QString program = ProgramFolder();
    // The slash keeps a mere name prefix from matching: with the root /media/stick a program in
    // /media/stick2/app is not on that drive. The root "/" already ends in one.
    return program == root || program.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

bool CopyLogInto(const QString& folder, const QByteArray& log)
{
    if (!QDir().mkpath(folder))
        return false;
    QSaveFile copy(QDir(folder).filePath(LogFileName));
    // Comparing the count catches a short write, for instance on a full stick; without commit no
    // incomplete tavrin.xml appears there.
    return copy.open(QIODevice::WriteOnly) && copy.write(log) == log.size() && copy.commit();
}

// Takes the raw bytes, so a log that ParseLog would refuse can still be copied. The lock ends with
// the read, and slow sticks do not hold up new entries.
std::optional<QByteArray> ReadLogBytes()
{
    QMutexLocker lock(&FileLock());
    QFile file(LogFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool ServiceInstallation()
{
    return QFileInfo::exists(QDir(ProgramFolder()).filePath(MapFileName));
}

bool OnUserInterfaceThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

TErrorLogSettings& ErrorLogSettings()
{
    static TErrorLogSettings settings;
    return settings;
}

QString LogFilePath()
{
    return QDir(ProgramFolder()).filePath(LogFileName);
}

// Before this call LogError and HandleException already write entries, but no form opens.
void InitErrorLog(TErrorFormClass formClass)
{
    State().FormClass = std::move(formClass);
    SetCaughtExceptionRecorder(RecordCaughtException);
}

void DoneErrorLog()
{
    SetCaughtExceptionRecorder(nullptr);
    // Later errors are still logged by HandleException; ShowCriticalErrorForm returns early
    // without a form class.
    State().FormClass = nullptr;
}

bool LogError(const QString& message, const QStringList& callStack)
{
    // Held from loading to writing. Otherwise two threads could load the same list, and the later
    // write would drop the entry of the earlier one.
    QMutexLocker lock(&FileLock());
    const QString path = LogFilePath();
    TLogEntries entries = LoadEntriesForAppend(path);
    entries.push_back({StampNow(), message, callStack});
    if (WriteLog(path, entries))
        return true;
    qWarning("The error log %s cannot be written; lost entry: %s", qPrintable(path), qPrintable(message));
    return false;
}

void LogLines(const QStringList& lines)
{
    // Every line loads and rewrites the whole file and takes the lock anew, so entries from other
    // threads may come between the lines.
    for (const QString& line : lines)
        LogMessage(line);
}

bool LogMessage(const QString& message)
{
    return LogError(message);
}

void HandleException(const std::exception& e)
{
    LogException(Demangled(typeid(e).name()), QString::fromUtf8(e.what()), RaisingOr(e, StackAbove(0)));
}

void HandleException()
{
    // Taken once, ahead of the rethrow, for both handlers below. The rethrow needs an exception in
    // flight; without one the program terminates.
    const auto stack = StackAbove(0);
    try {
        throw;
    } catch (const std::exception& e) {
        LogException(Demangled(typeid(e).name()), QString::fromUtf8(e.what()), RaisingOr(e, stack));
    } catch (...) {
        // An exception not derived from std::exception has no text to ask for, so only its type
        // name and the stack are logged.
        LogException(Demangled(abi::__cxa_current_exception_type() ? abi::__cxa_current_exception_type()->name() : nullptr),
                     QString(), stack);
    }
}

QStringList ReadLogEntries()
{
    QMutexLocker lock(&FileLock());
    QStringList lines;
    // A missing or damaged log gives an empty history; unlike LogError, reading does not set the
    // file aside.
    for (const TLogEntry& entry : ReadLog(LogFilePath()).value_or(TLogEntries{}))
        lines << entry.Stamp + QLatin1Char(':') << entry.Message;
    return lines;
}

bool ClearLog()
{
    QMutexLocker lock(&FileLock());
    // The old content is not parsed, so this also replaces a damaged log. Files set aside earlier
    // stay.
    return WriteLog(LogFilePath(), {});
}

bool CopyLogToRemovableDrives()
{
    std::vector<std::string> drives;
    // One snapshot serves all drives, and without a readable log no drive is touched.
    const std::optional<QByteArray> log = ReadLogBytes();
    if (!log || !ListRemovableDrives(drives))
        return false;
    bool copied = false;
    for (const std::string& drive : drives) {
        const QString root = QString::fromStdString(drive);
        if (!HoldsProgram(root))
            copied = CopyLogInto(QDir(root).filePath(QStringLiteral("errorlog")), *log);
    }
    return copied;
}

QString CriticalErrorText()
{
    return QStringLiteral("A critical error has been detected and logged!\r"
                          "Insert an USB stick and press \"Save\" to store the logfile\r"
                          "to .\\errorlog\\tavrin.xml. Send this file to Velmora\r"
                          "service dept. for further analysis.\r"
                          "Please reset device to continue working.");
}

void ShowCriticalErrorForm()
{
    if (!QCoreApplication::instance())
        return;
    if (!OnUserInterfaceThread()) {
        // Queued, so the calling thread goes on at once and the form opens when the user-interface
        // thread next handles its events.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { ShowCriticalErrorForm(); }, Qt::QueuedConnection);
        return;
    }
    TErrorLogState& state = State();
    if (!state.FormClass || state.FormShown || !(ServiceInstallation() || ErrorLogSettings().ShowCriticalErrors))
        return;
    state.FormShown = true;
    // The form runs modally and its events can raise errors that lead back here, so the flag must
    // stay set until the form is closed and destroyed, also when an exception leaves ShowForm.
    const QScopeGuard formClosed([&state] { state.FormShown = false; });
    try {
        const std::unique_ptr<TErrorForm> form = state.FormClass();
        form->ShowForm(ReadLogEntries(), CriticalErrorText());
    } catch (const std::exception& failure) {
        qWarning("The critical error form failed: %s", failure.what());
    }
}

QString ExceptionMessage(const QString& className, const TCodeLocation& where, const QString& text)
{
    const QString head =
        where.Line > 0
            ? QStringLiteral("Exception %1 in %2, line %3 of %4")
                  .arg(className, where.Procedure, QString::number(where.Line), where.SourceFile)
            : QStringLiteral("Exception %1 at %2")
                  .arg(className, QStringLiteral("0x%1").arg(where.Address, 2 * sizeof(quintptr), 16, QLatin1Char('0')));
    return head + QStringLiteral("\r\n") + text;
}
