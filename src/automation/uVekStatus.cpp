/*
 * Answers status calls by turning each into a question to a TVekFacts and wrapping the result as a
 * TAnswer. VekStatusMembers builds the table that binds member names to small lambdas, and
 * TPanelBoardFacts supplies the facts from the panel board's services. The lambdas hold facts and
 * sink by reference, so both must outlive the returned table.
 */
#include "automation/uVekStatus.h"

#include "automation/Vek_Lomt_TLB.h"
#include "automation/uSinkEvents.h"
#include "hardware/uPanelBoard.h"

std::string TPanelBoardFacts::SoftwareVersion() { return FServices.SoftwareVersion(); }

std::string TPanelBoardFacts::OsVersion() { return FServices.OsVersion(); }

// An unset CheckOSVersion is tested first because calling an empty std::function throws
// std::bad_function_call.
bool TPanelBoardFacts::OsVersionMet() { return !CheckOSVersion || CheckOSVersion(); }

std::optional<std::int32_t> TPanelBoardFacts::Temperature()
{
    // A null pointer becomes an empty optional, which the Temperature member hands to
    // ValueOrNotAvailable with its message.
    if (const TTempClass* temperature = FServices.Temperature())
        return temperature->RoundedTemperature();
    return std::nullopt;
}

bool TPanelBoardFacts::SerialNumber(std::string& serial) { return FServices.ReadPanelSerial(serial); }

namespace {

TAnswer Text(const std::string& text) { return Answer(QString::fromStdString(text)); }

TAnswer SerialNumber(TVekFacts& facts)
{
    std::string serial;
    if (!facts.SerialNumber(serial))
        return Failed(TFailure::Unexpected, "The panel's serial number cannot be read");
    return Text(serial);
}

TAnswer OsVersion(TVekFacts& facts, TSinkEvents& sink)
{
    const std::string version = facts.OsVersion();
    // A failed check does not replace the answer: the trap is raised first and the version is
    // still returned. Nothing remembers an earlier trap, so each such read raises it again.
    if (!facts.OsVersionMet())
        sink.Raise("VekTrap_SoftwareMistmatch");
    return Text(version);
}

} // namespace

TMembers VekStatusMembers(TVekFacts& facts, TSinkEvents& sink)
{
    const QString in = Vek_Lomt::IVekStatus;
    return {
        PlainMember(in, "SoftwareVersion", "s", [&facts] { return Text(facts.SoftwareVersion()); }),
        PlainMember(in, "Model", "s", [] { return Answer(QString("Tavrin")); }),
        PlainMember(in, "Temperature", "i",
                    [&facts] { return ValueOrNotAvailable(facts.Temperature(), "The panel's temperature has not been measured yet"); }),
        NotImplementedMember(in, "ThermalStatus", "", "i"),
        NotImplementedMember(in, "AssetTag", "", "s"),
        NotImplementedMember(in, "SetAssetTag", "s", ""),
        PlainMember(in, "SerialNumber", "s", [&facts] { return SerialNumber(facts); }),
        NotImplementedMember(in, "SetSerialNumber", "s", ""),
        PlainMember(in, "OsVersion", "s", [&facts, &sink] { return OsVersion(facts, sink); }),
    };
}
