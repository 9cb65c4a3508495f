// Shots of the camera selection with a dozen simulated systems on line, and of the group dialogs.

#include "LiveCameras.h"
#include "Shots.h"
#include "shell/FCamSelectOptions.h"
#include "shell/FCamSelection.h"
#include "shell/FGroupSelection.h"

namespace {

// Cameras 2, 5 and 6 of the simulated ones selected.
class TCamSelectionShot : public TF_CamSelection {
public:
    TCamSelectionShot(bool multiSelect, bool createGroup) : TF_CamSelection(LiveCameras().Registry())
    {
        LiveCameras().SelectOnly({2, 5, 6});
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
