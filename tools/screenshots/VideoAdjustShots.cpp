// Shots of the video adjust page with camera 1 current and a handful of its functions on line.

#include "Shots.h"

#include "FMain.h"
#include "uNSGroups.h"
#include "uNSSystem.h"

#include <memory>

namespace {

constexpr int FunctionCount = 14;

// The page together with the registry whose first camera it shows.
class TVideoAdjustDemo : public QWidget {
public:
    TVideoAdjustDemo() : FRegistry(std::make_unique<TAllSystems>())
    {
        resize(642, 480);
        TNSSystem* camera = FRegistry->SystemByNumber(1);
        int made = 0;
        for (std::uint16_t id : FunctionIds()) {
            const TFunctionGroup* entry = MasterTable()[id];
            if (made == FunctionCount || !InGroupSet(DefaultCameraGroups, entry->Group) || entry->Switch)
                continue;
            TNSFunctionBase* function = camera->Camera()->Functions().GetOrCreate(id);
            function->SetDescriptor(KindAnalog);
            function->SetValue(id * 53 % 256);
            ++made;
        }
        FRegistry->Selection().Add(camera);
        FPage = new TF_VideoAdjust;
        FPage->setParent(this);
    }
    ~TVideoAdjustDemo() override { delete FPage; }

private:
    std::unique_ptr<TAllSystems> FRegistry;
    TF_VideoAdjust* FPage;
};

} // namespace

std::vector<TShot> VideoAdjustShots()
{
    return {{"video_adjust", [] { return new TVideoAdjustDemo; }}};
}
