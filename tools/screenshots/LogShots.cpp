// Shots of the error log's windows: the critical error form with a short history.

#include "Shots.h"
#include "log/FCriticalError.h"

namespace {

// The history alternates between a time and the report belonging to it, so the four strings make
// two errors; new ones must be added in pairs. Within a report, the line break parts the place of
// the exception from its message.
QWidget* CriticalErrorShot()
{
    auto* form = new TF_CriticalError;
    form->Fill({QStringLiteral("15.12.2026 09:41:07:"),
                QStringLiteral("Exception EAssertionFailed in TNSControl::HandleMessage(TBuffer const&), line 212 of "
                               "uNSControl.cpp\r\nUnknown cmdid 7 in nscontrol (uNSControl, line 212)"),
                QStringLiteral("15.12.2026 11:02:55:"),
                QStringLiteral("Exception std::invalid_argument in ParseSkinColor(std::string const&), line 64 of "
                               "uColorFile.cpp\r\ncatched exception: rgb:12GG80")},
               CriticalErrorText());
    return form;
}

} // namespace

std::vector<TShot> LogShots()
{
    return {{"critical_error", CriticalErrorShot}};
}
