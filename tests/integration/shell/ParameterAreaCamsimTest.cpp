// The parameter area for a simulated camera: its functions grouped into the menu's pages, and
// edits by touch that reach the camera and come back as its values.
#include "CamsimRegistry.h"

#include "model/uNSGroups.h"
#include "shell/uVAParameters.h"
#include "widgets/uNSWidgets.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

void SendMouse(QWidget* widget, QEvent::Type type, int x)
{
    QMouseEvent event(type, QPointF(x, widget->height() / 2.0), widget->mapToGlobal(QPointF(x, widget->height() / 2.0)),
                      Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

struct ParameterAreaCamsimTest : ::testing::Test, CamsimRegistry {
    TVek3Parameters Area;

    ParameterAreaCamsimTest()
    {
        StartCamsim({"--systems", "1"});
        CopyTable(MasterTable(), ActiveTable());
        Area.resize(438, 428);
    }
    ~ParameterAreaCamsimTest() override
    {
        Area.Clear();
        ClearTable(ActiveTable());
        WidgetHooks().ShowOptionPopup = nullptr;
    }
    TNSDevice* Camera() { return Registry->SystemByNumber(1)->Camera(); }
};

} // namespace

TEST_F(ParameterAreaCamsimTest, ShowsTheCamerasPagesAndTouchEditsComeBackFromTheCamera)
{
    Registry->Selection().Add(Registry->SystemByNumber(1));
    Registry->SystemByNumber(1)->Activate();
    ASSERT_TRUE(Until([&] { return Camera()->Functions().GetOrCreate(CameraCommId)->Value() == 1; }));
    Area.PopulateFromFunctionList(Camera()->Functions());
    ASSERT_NE(Area.FindPage("Gain"), nullptr);
    EXPECT_EQ(Area.FindPage("Vek"), nullptr); // the panel's own page is not the camera's
    EXPECT_EQ(Area.Pages().front()->PageName(), "Gain");

    // Dragging an analog control sends knob steps; the camera's answer moves the control.
    TNSWidget* red = Area.FindWidget(513);
    ASSERT_NE(red, nullptr);
    const std::int32_t before = red->RawValue();
    SendMouse(red, QEvent::MouseButtonPress, 10);
    SendMouse(red, QEvent::MouseMove, 10 + 2 * TNSAnalogWidget::DragPixelsPerStep);
    SendMouse(red, QEvent::MouseButtonRelease, 10 + 2 * TNSAnalogWidget::DragPixelsPerStep);
    ASSERT_TRUE(Until([&] { return red->RawValue() != before; }, 2000));
    EXPECT_GT(red->RawValue(), before);

    // A mode control offers its labels; the choice goes to the camera and comes back.
    TNSWidget* mode = Area.FindWidget(1026);
    ASSERT_NE(mode, nullptr);
    TNSFunctionBase* function = Camera()->Functions().Find(1026);
    ASSERT_TRUE(Until([&] { return function->FInfoComplete; }, 3000));
    const std::int32_t other = function->FValues.at(function->ItemIndex() == 0 ? 1 : 0);
    WidgetHooks().ShowOptionPopup = [&](TNSWidget*, const std::vector<TFunctionOption>&) { return std::optional<std::uint16_t>(other); };
    SendMouse(mode, QEvent::MouseButtonPress, 5);
    SendMouse(mode, QEvent::MouseButtonRelease, 5);
    ASSERT_TRUE(Until([&] { return function->Value() == other; }, 2000));
    EXPECT_EQ(mode->DisplayText().toStdString(), function->FormatValue(other));
}
