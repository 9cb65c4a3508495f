/*
 * Keeps the names already reported in a set that lasts the whole run; only a new name logs.
 */
#include "common/uHook.h"

#include <QLoggingCategory>

#include <set>
#include <string>

namespace {

Q_LOGGING_CATEGORY(Wiring, "tavrin.wiring")

} // namespace

void ReportUnwiredHook(const char* name)
{
    static std::set<std::string> reported;
    if (reported.insert(name).second)
        qCInfo(Wiring, "%s is not wired in this program: the call does nothing", name);
}
