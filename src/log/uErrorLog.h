#pragma once
// The fatal error log. Every exception that reaches the message loop, and every exception a
// module catches and records through LogCaughtException (uAssert.h), becomes one entry of the
// XML file "tavrin.xml" beside the program, with its source location and call stack. On a
// service installation (a "tavrin.map" file beside the program) or when the settings ask for it,
// the critical error form then shows the history.
//
// File layout, indented:
//   <tavrin xmlns="logging">
//     <fatalerrors>
//       <time stamp="short date and long time">
//         <error msg="message">
//           <calledby>one call stack line</calledby> ...
//
// The file is replaced atomically on every write, so a crash while writing leaves the earlier
// entries intact. All of this is meant for the user-interface thread; the file access is locked
// all the same, and a form asked for from another thread opens on the user-interface thread.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

// The form opened after a fatal error.
class TErrorForm : public QDialog {
public:
    using QDialog::QDialog;
    // Fills the history with lines and the explanation with text, and shows the form modally.
    virtual void ShowForm(const QStringList& lines, const QString& text) = 0;
};

// Creates the form to open after a fatal error (the shell passes TF_CriticalError's).
using TErrorFormClass = std::function<std::unique_ptr<TErrorForm>()>;

struct TErrorLogSettings {
    // Opens the critical error form also without the service installation marker.
    bool ShowCriticalErrors = false;
};
TErrorLogSettings& ErrorLogSettings();

// Paths().ProgramFolder + "/tavrin.xml".
QString LogFilePath();

// Keeps formClass for the critical error form and records every caught exception in the log.
// The shell hands exceptions that escape an event handler to HandleException.
void InitErrorLog(TErrorFormClass formClass);
// Stops recording caught exceptions and forgets the form class.
void DoneErrorLog();

// Appends one entry. Returns false, with a warning on the diagnostic output, when the file
// cannot be written.
bool LogError(const QString& message, const QStringList& callStack = {});
// One entry per line.
void LogLines(const QStringList& lines);
bool LogMessage(const QString& message);

// Logs the exception with its location and call stack, then opens the critical error form. An
// exception that kept its raising site (TRaisingSite, as EAssertionFailed does) is logged with the
// stack of the function that raised it; any other with the stack taken here, whose top frame is the
// function that handed the exception over (the event dispatch, or the function that caught it).
void HandleException(const std::exception& e);
// The same for the exception being handled, of any type; call it inside a catch (...) block.
void HandleException();

// The history for the form: per entry its stamp followed by ":", then its message.
QStringList ReadLogEntries();
// Replaces the log by an empty one.
bool ClearLog();
// Copies the log into the folder "errorlog" of every ready removable drive that does not hold the
// program, each copy written aside and renamed into place. True when the last copy succeeded.
bool CopyLogToRemovableDrives();
// The explanation the critical error form shows: five lines joined by carriage returns.
QString CriticalErrorText();
// Opens the critical error form with the history, when the service installation marker exists
// or the settings ask for it, and a form class is known.
void ShowCriticalErrorForm();

// Where an exception was found: with debug information the procedure, source file and line,
// without only the code address.
struct TCodeLocation {
    QString Procedure;
    QString SourceFile;
    int Line = 0;
    quintptr Address = 0;
};

// "Exception <class> in <procedure>, line <n> of <file>" or, when the line is unknown,
// "Exception <class> at <address>"; then a line break and the exception's own text.
QString ExceptionMessage(const QString& className, const TCodeLocation& where, const QString& text);
