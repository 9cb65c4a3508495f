/*
 * Builds the member table of the IOcpStatus interface, each entry with its name and its argument
 * and result type letters. GetNextOcpId ignores the id it is given, so a walk gets 0 from any
 * starting point.
 */
#include "automation/uOCPStatus.h"

#include "automation/Vek_Lomt_TLB.h"

TMembers OcpStatusMembers()
{
    const QString in = Vek_Lomt::IOcpStatus;
    return {
        NotImplementedMember(in, "SoftwareVersion", "i", "s"),
        NotImplementedMember(in, "Model", "i", "s"),
        NotImplementedMember(in, "AssetTag", "i", "s"),
        NotImplementedMember(in, "SetAssetTag", "is", ""),
        NotImplementedMember(in, "SerialNumber", "i", "s"),
        NotImplementedMember(in, "SetSerialNumber", "is", ""),
        NotImplementedMember(in, "CommStatus", "i", "i"),
        NotImplementedMember(in, "IsOcpMonitored", "i", "b"),
        NextIdMember(in, "GetNextOcpId", [](std::int32_t) { return Answer(0); }),
    };
}
