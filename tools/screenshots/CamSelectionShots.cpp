// Shots of the camera selection with a dozen systems on line, and of the group dialogs.

#include "FCamSelectOptions.h"
#include "FCamSelection.h"
#include "FGroupSelection.h"
#include "Shots.h"
#include "uNSSystem.h"

#include <string>

namespace {

// The registry lives as long as the dialog that shows it.
struct TRegistryHolder {
    TAllSystems Registry;
};

class TCamSelectionShot : private TRegistryHolder, public TF_CamSelection {
public:
    TCamSelectionShot(bool multiSelect, bool createGroup) : TF_CamSelection(Registry)
    {
        for (int number = 1; number <= 12; ++number)
            Registry.HandleName(DeviceCamera, "10.0.0." + std::to_string(number), std::to_string(number), 1680);
        for (int number : {2, 5, 6})
            Registry.Selection().Add(Registry.SystemByNumber(number));
        Prepare(multiSelect, createGroup, -1);
    }
};

} // namespace

std::vector<TShot> CamSelectionShots()
{
    return {
        {"camera_selection", [] { return new TCamSelectionShot(true, false); }},
        {"camera_selection_single", [] { return new TCamSelectionShot(false, false); }},
        {"camera_group_create", [] { return new TCamSelectionShot(true, true); }},
        {"camera_group_options", [] { return new TF_CamSelectOptions; }},
        {"camera_group_selection", [] { return new TF_GroupSelection; }},
    };
}
