// Shots of the parameter area: the pages of a simulated camera whose functions are made directly,
// switches with their value lists and analog values spread over their range.

#include "Shots.h"

#include "model/uNSFunctions.h"
#include "model/uNSGroups.h"
#include "shell/uVAParameters.h"

#include <memory>

namespace {

// The parameter area together with the camera function list it shows.
class TCameraParameters : public TVek3Parameters {
public:
    TCameraParameters() : FFunctions(std::make_unique<TNSFunctionList>(1))
    {
        resize(438, 428);
        CopyTable(MasterTable(), ActiveTable());
        for (std::uint16_t id : FunctionIds())
            MakeFunction(id, *MasterTable()[id]);
        PopulateFromFunctionList(*FFunctions);
        LayoutPages();
    }
    ~TCameraParameters() override { Clear(); }

private:
    std::unique_ptr<TNSFunctionList> FFunctions;

    void MakeFunction(std::uint16_t id, const TFunctionGroup& entry)
    {
        TNSFunctionBase* function = FFunctions->GetOrCreate(id);
        if (entry.Switch) {
            function->SetDescriptor(KindSwitch);
            function->AddItems({0, 1}, {"Off", "On"});
            function->SetValue(id % 2);
        } else {
            function->SetDescriptor(KindAnalog);
            function->SetValue(id * 37 % 256);
        }
    }
};

} // namespace

std::vector<TShot> ParameterShots()
{
    return {{"parameter_area", [] { return new TCameraParameters; }}};
}
