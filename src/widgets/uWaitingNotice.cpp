/*
 * Turns the link state of the current camera system into a notice text, which is empty while at
 * least one link is up. A watcher registered with the system's connection status functions calls
 * back on each value change. The text itself is worked out only on request, and that request also
 * records which system was last seen connected. Watch must therefore have been given the same
 * system that is current when Text runs.
 */
#include "widgets/uWaitingNotice.h"

#include "model/uFunctionIds.h"
#include "model/uNSSystem.h"

#include <algorithm>

// Watches the connection status functions of a system: each change may mean that a link went
// down or came up.
class TLinkWatch : public TNSWidgetBase {
public:
    explicit TLinkWatch(std::function<void()> changed) : FChanged(std::move(changed)) {}
    ~TLinkWatch() override { Watch({}); }
    TLinkWatch(const TLinkWatch&) = delete;
    TLinkWatch& operator=(const TLinkWatch&) = delete;

    void Watch(const TArrayOfFunctions& functions)
    {
        // Leave the old functions before the list is replaced, or they would keep calling a
        // watcher that can no longer unregister from them.
        for (TNSFunctionBase* function : FFunctions)
            function->RemoveWidget(this);
        FFunctions = functions;
        for (TNSFunctionBase* function : FFunctions)
            function->AddWidget(this);
    }
    // A device of the system has its control link up and its functions read.
    bool AnyUp() const
    {
        // An empty list counts as down, as does every value other than 1.
        return std::any_of(FFunctions.begin(), FFunctions.end(), [](const TNSFunctionBase* f) { return f->Value() == 1; });
    }

    void ValueChanged(std::int32_t) override { FChanged(); }
    void AvailabilityChanged(std::uint8_t) override {}
    void ReadWriteChanged(std::uint8_t) override {}
    void AlarmChanged(std::uint8_t) override {}
    // Without this, the next Watch or the destructor would call RemoveWidget through a stale
    // pointer.
    void ForgetFunction(TNSFunctionBase* function) override { std::erase(FFunctions, function); }

private:
    TArrayOfFunctions FFunctions;
    std::function<void()> FChanged;
};

namespace {

QString LostCameraText(int number) { return QStringLiteral("Camera %1 lost - waiting for it to come back").arg(number); }

QString UnreachedCameraText(int number) { return QStringLiteral("Camera %1 - waiting for it to connect").arg(number); }

TArrayOfFunctions LinkStatusFunctions(TNSSystem& system)
{
    TArrayOfFunctions links;
    for (std::uint16_t id : {CameraCommId, BaseStationCommId, OcpCommId}) {
        TArrayOfFunctions status;
        system.GetFunctions(id, status);
        links.insert(links.end(), status.begin(), status.end());
    }
    return links;
}

} // namespace

TWaitingNotice::TWaitingNotice(std::function<void()> changed) : FLinks(std::make_unique<TLinkWatch>(std::move(changed))) {}

TWaitingNotice::~TWaitingNotice() = default;

// A null system just ends the watching; switching does not itself call the callback.
void TWaitingNotice::Watch(TNSSystem* system) { FLinks->Watch(system ? LinkStatusFunctions(*system) : TArrayOfFunctions{}); }

QString TWaitingNotice::Text(TAllSystems* systems)
{
    TNSSystem* current = systems ? systems->CurrentSystem() : nullptr;
    if (current) {
        const int number = current->Number();
        // Only one number is remembered: if camera 3 was up and drops, it reads as lost, but once
        // camera 5 has been seen up, a still missing 3 reads as waiting to connect.
        if (FLinks->AnyUp()) {
            FReachedSystem = number;
            return {};
        }
        return FReachedSystem == number ? LostCameraText(number) : UnreachedCameraText(number);
    }
    // The current camera went off line and no other one stands in for it.
    if (systems && systems->FReturningCurrent > 0)
        return LostCameraText(systems->FReturningCurrent);
    return {};
}
