/*
 * Exercises the colour corrector dialog, the sector arithmetic behind its colour pie and the
 * widget that opens it. The fixture builds a small model of cameras, and the tests put functions
 * on them, construct the dialog and then read back widgets, knob assignments and sent values. The
 * dialog is handed only a parent and a copy flag, so the cameras and knobs it works on are the
 * ones the fixture set up beforehand. Colour and width values become a start and span angle, which
 * the pie draws as a hatched sector. Tests that open the dialog modally must queue the closing
 * action first, because the opening call blocks until then.
 */
#include "shell/FColorCorrector.h"

#include "FakeDevice.h"
#include "Taps.h"
#include "hardware/uUSBWidgets.h"
#include "model/uDescriptor.h"
#include "model/uNSFunctions.h"
#include "model/uNSSystem.h"
#include "shell/uProgramHooks.h"
#include "widgets/uFunctionGroups.h"
#include "widgets/uNSWidgets.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

// Colour and width together define the sector and share one knob row; hue, saturation and
// luminance form the other row. The tests compare knob assignments against these ids.
constexpr std::uint16_t ColourId = 741;
constexpr std::uint16_t WidthId = 742;
constexpr std::uint16_t HueId = 743;
constexpr std::uint16_t SaturationId = 744;
constexpr std::uint16_t LuminanceId = 745;
constexpr std::uint16_t SetSelectId = 1240;

// Dark serves twice: it is the exact pixel colour looked for in the hatch, and the colour of a row
// panel that the knobs do not drive. Highlight marks the row they do drive.
const QColor Dark(48, 48, 48);
const QColor Highlight(0, 128, 255);

// Whether the hatch of the sector shows around the point at the angle, 60 pixels from the centre
// of a 235 x 225 surface.
bool HatchedAt(const QImage& image, double degrees)
{
    // Angles run counter-clockwise from the right while image rows grow downwards, so the sine is
    // subtracted. At 90 degrees the point is (117, 52), straight above the centre (117, 112).
    const double radians = degrees * std::numbers::pi / 180.0;
    const int x = 117 + static_cast<int>(std::lround(60 * std::cos(radians)));
    const int y = 112 - static_cast<int>(std::lround(60 * std::sin(radians)));
    // The hatch repeats every 8 pixels: a 9 x 9 square holds some of it wherever it lies.
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
            if (image.pixelColor(x + dx, y + dy) == Dark)
                return true;
    return false;
}

// Cameras 1 (current) to 3 selected; the knobs of a panel without a control surface.
struct ColorCorrectorTest : ::testing::Test {
    // Members are constructed in this order and destroyed in reverse, so the platform exists for
    // the whole life of the registry and the knobs.
    VirtualPlatform Platform;
    TAllSystems Registry;
    TUSBWidgets Knobs{nullptr};
    std::map<int, std::vector<std::int32_t>> Sent; // by system: the values its functions sent

    ColorCorrectorTest()
    {
        // Camera 3 is selected like the others but never receives corrector functions, which lets
        // a test check that copying to the selection passes over a camera lacking them.
        for (int number : {1, 2, 3})
            Registry.Selection().Add(Registry.SystemByNumber(number));
    }

    TNSFunctionEx2* Function(int system, std::uint16_t id, TDescriptor descriptor)
    {
        // Pass only ids whose function is a TNSFunctionEx2, because the result of the cast is
        // dereferenced at once.
        auto* function = dynamic_cast<TNSFunctionEx2*>(Registry.SystemByNumber(system)->Camera()->Functions().GetOrCreate(id));
        function->SetDescriptor(descriptor.Word());
        // Assigning the handler replaces the previous one, so setting a function up again does not
        // record each sent value twice.
        function->OnSent = [this, system](TNSFunctionBase*, std::int32_t value) { Sent[system].push_back(value); };
        return function;
    }
    // What cameras 1 and 2 carry of the colour corrector; camera 3 has none of it.
    void GiveCamerasTheCorrector(std::int32_t colour, std::int32_t width)
    {
        for (int system : {1, 2}) {
            Function(system, ColourId, TDescriptor::Of(KindUnit, 0, 0, Size12Bit))->SetValue(colour);
            Function(system, WidthId, TDescriptor::Of(KindUnit, 0, 0, Size12Bit))->SetValue(width);
            Function(system, HueId, TDescriptor::Of(KindUnit, 0, 0, Size12Bit));
            Function(system, SaturationId, TDescriptor::Of(KindAnalog));
            Function(system, LuminanceId, TDescriptor::Of(KindAnalog));
            TNSFunctionBase* sets = Function(system, SetSelectId, TDescriptor::Of(KindMode));
            // A test may call this once per case on the same cameras; the check keeps the three
            // sets from being added again each time.
            if (sets->FValues.empty())
                sets->AddItems({0, 1, 2}, {"Set 1", "Set 2", "Set 3"});
        }
    }
    template <typename T = QWidget>
    static T* Child(const QWidget& dialog, const char* name)
    {
        // The search goes through all descendants, so nested parts are found by name alone. It
        // gives null when the name is missing or the object is not a T.
        return dialog.findChild<T*>(QString::fromLatin1(name));
    }
    // The function ids the knob turns in the dialog's current knob row.
    std::vector<std::uint16_t> KnobFunctions(std::uint8_t knob) const
    {
        // Stays empty when no row has the focus or when no widget of the row sits at this knob;
        // otherwise the ids come in the row's widget order.
        std::vector<std::uint16_t> ids;
        if (const TGroup* row = Knobs.FocusGroup())
            for (const TNSWidget* widget : row->Widgets())
                if (widget->FKnobPosition == knob)
                    ids.push_back(widget->FFunctionId);
        return ids;
    }
};

TEST_F(ColorCorrectorTest, PartsSitAtTheirPlacesWithTheirTexts)
{
    TF_ColorCorrector dialog(nullptr, false);
    EXPECT_EQ(dialog.size(), QSize(389, 419)) << "a client of 385 x 415 in a border of 2";
    const struct {
        const char* name;
        QRect place;
    } panels[] = {
        {"Panel2", {2, 2, 385, 415}},          {"bmpColorPie", {14, 8, 235, 225}}, {"bmpColorCircle", {14, 8, 235, 225}},
        {"P_SwitchPanel", {272, 1, 112, 253}}, {"P_Sets", {1, 256, 383, 66}},      {"P_SectorPanel", {1, 324, 383, 45}},
        {"P_ColorPanel", {1, 369, 383, 45}},
    };
    // Geometry is relative to the parent widget, so equal positions below, such as (8, 5), belong
    // to parts in different panels. The assertion stops the test before a missing part is
    // dereferenced.
    for (const auto& panel : panels) {
        ASSERT_TRUE(Child(dialog, panel.name)) << panel.name;
        EXPECT_EQ(Child(dialog, panel.name)->geometry(), panel.place) << panel.name;
    }
    EXPECT_TRUE(Child(dialog, "bmpColorCircle")->isHidden());
    const struct {
        const char* name;
        const char* text;
        QPoint place;
    } labels[] = {
        {"L_ColorCorrector", "Color Corrector", {0, 4}},
        {"L_Smoothing", "Smoothing", {24, 64}},
        {"L_View", "View", {40, 128}},
        {"L_Reset", "Reset", {40, 192}},
        {"L_SetSelect", "Set Select", {8, 5}},
        {"L_SectorName", "Sector Name", {95, 5}},
        {"L_SetActive", "Set Active", {210, 5}},
        {"L_Color", "Color", {8, 5}},
        {"L_Width", "Width", {210, 5}},
        {"L_Hue", "Hue", {8, 5}},
        {"L_Saturation", "Saturation", {95, 5}},
        {"L_Luminance", "Luminance", {200, 5}},
    };
    for (const auto& label : labels) {
        const auto* shown = Child<QLabel>(dialog, label.name);
        ASSERT_TRUE(shown) << label.name;
        EXPECT_EQ(shown->text(), label.text);
        EXPECT_EQ(shown->pos(), label.place) << label.name;
    }
    for (const char* name :
         {"ColorWidget", "WidthWidget", "HueWidget", "SaturationWidget", "LuminanceWidget", "SetSelectWidget", "SetActiveWidget",
          "SectorNameWidget", "ResetWidget", "SmoothingWidget", "ViewWidget", "ColCorrWidget", "But_Ok"})
        EXPECT_TRUE(Child(dialog, name)) << name;
}

TEST(ColorSector, SpansHalfTheWidthEitherSideOfTheColour)
{
    // The start is colour minus half the width, brought into one turn: 0 and 40 give -20, hence
    // 340. Halves survive, as 45 and 15 give 37.5. Only the span is capped at 360: 10 and 400
    // still start from the full half width, 10 - 200 + 360 = 170.
    const struct {
        std::int32_t colour, width;
        double start, span;
    } cases[] = {
        {90, 60, 60, 60}, {0, 40, 340, 40}, {350, 30, 335, 30}, {45, 15, 37.5, 15}, {180, 0, 180, 0}, {10, 400, 170, 360},
    };
    for (const auto& c : cases) {
        const TColorSector sector = SectorGeometry(c.colour, c.width, 235, 225);
        EXPECT_DOUBLE_EQ(sector.StartAngle, c.start) << c.colour << " " << c.width;
        EXPECT_DOUBLE_EQ(sector.SpanAngle, c.span) << c.colour << " " << c.width;
        // The ellipse keeps 12 pixels free on each side: 235 - 24 = 211 wide and 225 - 24 = 201
        // high.
        EXPECT_EQ(sector.Ellipse, QRect(12, 12, 211, 201));
    }
}

TEST(ColorSector, IsHatchedCounterClockwiseFromRightAndNowhereElse)
{
    // Probes keep at least 8 degrees from an edge, since the searched square also reaches a few
    // degrees to either side. For 90/60 the sector runs from 60 to 120, so 68 and 112 lie inside,
    // 48 and 132 outside. Probing 270 would expose a sector drawn clockwise, 0/40 crosses the zero
    // angle, and a zero width must draw nothing.
    const struct {
        std::int32_t colour, width;
        double probe;
        bool hatched;
    } cases[] = {
        {90, 60, 90, true}, {90, 60, 68, true}, {90, 60, 112, true}, {90, 60, 48, false}, {90, 60, 132, false}, {90, 60, 270, false},
        {0, 40, 350, true}, {0, 40, 12, true},  {0, 40, 35, false},  {0, 40, 180, false}, {200, 0, 200, false}, {300, 360, 120, true},
    };
    for (const auto& c : cases) {
        TColorPie pie(nullptr);
        // The pie gets the same size the geometry is computed for, so that the sector's ellipse
        // and the probe points share one coordinate system. Grabbing renders it without showing
        // it.
        pie.resize(235, 225);
        pie.SetSector(SectorGeometry(c.colour, c.width, 235, 225));
        EXPECT_EQ(HatchedAt(pie.grab().toImage(), c.probe), c.hatched) << c.colour << "/" << c.width << " at " << c.probe;
    }
}

TEST_F(ColorCorrectorTest, TheSectorFollowsTheCurrentCamerasColourAndWidth)
{
    GiveCamerasTheCorrector(90, 60);
    // Camera 2 gets a different colour after the common setup: its sector would start at 200 - 30
    // = 170, so the expected 60 can only come from camera 1.
    Registry.SystemByNumber(2)->Camera()->Functions().Find(ColourId)->SetValue(200);
    // Held in an optional so that the dialog can be destroyed halfway through, while the cameras'
    // functions live on.
    std::optional<TF_ColorCorrector> dialog(std::in_place, nullptr, false);
    dialog->show();
    ASSERT_TRUE(dialog->Pie()->Sector());
    EXPECT_DOUBLE_EQ(dialog->Pie()->Sector()->StartAngle, 60);

    TNSFunctionBase* colour = Registry.SystemByNumber(1)->Camera()->Functions().Find(ColourId);
    TNSFunctionBase* width = Registry.SystemByNumber(1)->Camera()->Functions().Find(WidthId);
    // Each change must move the sector at once: 180 - 30 = 150, then with width 20 it becomes 180
    // - 10 = 170.
    colour->SetValue(180);
    EXPECT_DOUBLE_EQ(dialog->Pie()->Sector()->StartAngle, 150);
    width->SetValue(20);
    EXPECT_DOUBLE_EQ(dialog->Pie()->Sector()->StartAngle, 170);
    EXPECT_DOUBLE_EQ(dialog->Pie()->Sector()->SpanAngle, 20);
    EXPECT_TRUE(Registry.SystemByNumber(1)->Camera()->Functions().Find(SetSelectId)->OnValue) << "a new set moves the sector";

    // Destroying the dialog must detach its value handlers, as the functions outlive it and a
    // later change would otherwise call into a dead object.
    dialog.reset();
    for (std::uint16_t id : {ColourId, WidthId, SetSelectId})
        EXPECT_FALSE(Registry.SystemByNumber(1)->Camera()->Functions().Find(id)->OnValue) << id;
    colour->SetValue(10); // nobody listens any more
}

TEST_F(ColorCorrectorTest, WithoutColourOrWidthNoSectorIsDrawn)
{
    // Only the colour function exists, on the current camera; with no width there is no span to
    // draw, and the width widget is hidden while the colour widget stays.
    Function(1, ColourId, TDescriptor::Of(KindUnit, 0, 0, Size12Bit))->SetValue(90);
    TF_ColorCorrector dialog(nullptr, false);
    dialog.show();
    EXPECT_FALSE(dialog.Pie()->Sector());
    EXPECT_TRUE(Child(dialog, "WidthWidget")->isHidden());
    EXPECT_FALSE(Child(dialog, "ColorWidget")->isHidden());
}

TEST_F(ColorCorrectorTest, TheKnobsDriveTheColourRowFirstAndTheTappedRowThen)
{
    // Every case starts with the colour row on the knobs. Tapping the row that has the knobs
    // releases them, and tapping the other row takes them over; a panel's labels count as the
    // panel. So sector panel then L_Color ends with none, while L_Hue then L_Saturation releases
    // the colour row and takes it again.
    const struct {
        std::vector<const char*> taps;
        int group;
        std::vector<std::vector<std::uint16_t>> knobs; // the functions of knobs 0 to 3
    } cases[] = {
        {{}, TF_ColorCorrector::KnobsColour, {{HueId}, {SaturationId}, {LuminanceId}, {}}},
        {{"P_SectorPanel"}, TF_ColorCorrector::KnobsSector, {{ColourId}, {}, {WidthId}, {}}},
        {{"L_Width"}, TF_ColorCorrector::KnobsSector, {{ColourId}, {}, {WidthId}, {}}},
        {{"L_SectorName"}, TF_ColorCorrector::KnobsSector, {{ColourId}, {}, {WidthId}, {}}},
        {{"P_SectorPanel", "L_Color"}, TF_ColorCorrector::KnobsNone, {{}, {}, {}, {}}},
        {{"P_ColorPanel"}, TF_ColorCorrector::KnobsNone, {{}, {}, {}, {}}},
        {{"L_Hue", "L_Saturation"}, TF_ColorCorrector::KnobsColour, {{HueId}, {SaturationId}, {LuminanceId}, {}}},
        {{"P_SectorPanel", "P_ColorPanel"}, TF_ColorCorrector::KnobsColour, {{HueId}, {SaturationId}, {LuminanceId}, {}}},
        {{"ColorWidget", "SaturationWidget"}, TF_ColorCorrector::KnobsColour, {{HueId}, {SaturationId}, {LuminanceId}, {}}},
    };
    GiveCamerasTheCorrector(90, 60);
    for (const auto& c : cases) {
        // A fresh dialog per case puts the knobs back on the colour row, so taps of one case do
        // not carry over to the next.
        TF_ColorCorrector dialog(nullptr, false);
        dialog.show();
        for (const char* name : c.taps)
            Tap(Child(dialog, name));
        const std::string taps = ::testing::PrintToString(c.taps);
        EXPECT_EQ(dialog.KnobGroup(), c.group) << taps;
        for (std::uint8_t knob = 0; knob < 4; ++knob)
            EXPECT_EQ(KnobFunctions(knob), c.knobs[knob]) << taps << " knob " << int(knob);
        const auto* sector = Child<TFlatPanel>(dialog, "P_SectorPanel");
        const auto* colour = Child<TFlatPanel>(dialog, "P_ColorPanel");
        EXPECT_EQ(sector->Color(), c.group == TF_ColorCorrector::KnobsSector ? Highlight : Dark) << taps;
        EXPECT_EQ(colour->Color(), c.group == TF_ColorCorrector::KnobsColour ? Highlight : Dark) << taps;
    }
}

TEST_F(ColorCorrectorTest, ClosingGivesTheKnobsBackToThePagesRowUnlessThePageMovedThem)
{
    TGroup pageRow;
    TGroup otherRow;
    for (bool pageMoves : {false, true}) {
        // The page's row must have the focus before the dialog is constructed, since construction
        // alone, without showing, moves the knobs to the colour row.
        Knobs.SetFocusGroup(&pageRow);
        {
            TF_ColorCorrector dialog(nullptr, false);
            EXPECT_EQ(Knobs.FocusGroup(), dialog.ColourGroup());
            // Stands for a page that changes the focus while the dialog is open; closing must then
            // leave that newer choice alone.
            if (pageMoves)
                Knobs.SetFocusGroup(&otherRow);
        }
        EXPECT_EQ(Knobs.FocusGroup(), pageMoves ? &otherRow : &pageRow);
    }
}

TEST_F(ColorCorrectorTest, ChangesReachTheOtherSelectedCamerasOnlyWhenOpenedForAll)
{
    const struct {
        bool copyToOthers;
        const char* widget;
        std::int32_t value;
    } cases[] = {
        {true, "SaturationWidget", 1},  {true, "LuminanceWidget", 255}, {true, "SetSelectWidget", 2},
        {false, "SaturationWidget", 1}, {false, "SetSelectWidget", 2},
    };
    for (const auto& c : cases) {
        GiveCamerasTheCorrector(90, 60); // and no function relative
        // Drops what earlier cases sent, because the checks below expect exactly one value per
        // camera, not merely the right last one.
        Sent.clear();
        TF_ColorCorrector dialog(nullptr, c.copyToOthers);
        dialog.show();
        auto* widget = Child<TNSWidget>(dialog, c.widget);
        widget->ChangeValue(c.value);
        const std::string name = std::string(c.widget) + (c.copyToOthers ? " for all" : " alone");
        EXPECT_EQ(Sent[1], std::vector<std::int32_t>{c.value}) << name;
        EXPECT_EQ(Sent[2], c.copyToOthers ? std::vector<std::int32_t>{c.value} : std::vector<std::int32_t>{}) << name;
        EXPECT_TRUE(Sent[3].empty()) << name << ": camera 3 has no colour corrector";
        // The counterpart on camera 2 is found by the widget's function id and compared with the
        // function the widget itself controls. Without copying, its relative state must remain 0.
        const TNSFunctionBase* other = Registry.SystemByNumber(2)->Camera()->Functions().Find(widget->FFunctionId);
        const TNSFunctionBase* own = widget->GetControlFunctions().front();
        EXPECT_EQ(other->Relative(), c.copyToOthers ? own->Relative() : 0) << name << ": relative as the current camera's";
    }
}

TEST_F(ColorCorrectorTest, TheWidgetOpensItForAllCamerasWhenItEditsAllSystems)
{
    // Paired with the disconnect at the end of the test; the widgets are opened only between the
    // two calls.
    ConnectModelToPages();
    for (bool allSystems : {false, true}) {
        TNSColorCorrectorWidget widget;
        widget.FAllSystems = allSystems;
        // Stays empty if no corrector dialog appears, and an empty optional equals neither false
        // nor true, so the check fails in both rounds rather than passing by default.
        std::optional<bool> copied;
        // Queued before Choose, the timer fires inside the modal dialog's own event loop. Tapping
        // OK there is what lets Choose return.
        QTimer::singleShot(0, [&copied] {
            if (auto* dialog = dynamic_cast<TF_ColorCorrector*>(QApplication::activeModalWidget())) {
                copied = dialog->CopiesToOthers();
                Tap(dialog->findChild<QWidget*>("But_Ok"));
            }
        });
        widget.Choose();
        EXPECT_EQ(copied, allSystems);
    }
    DisconnectModelFromPages();
}

TEST_F(ColorCorrectorTest, ShowingTellsWhetherTheOperatorClosedItWithOk)
{
    for (bool ok : {true, false}) {
        // The same queued approach closes the dialog either through OK or by rejecting it, and the
        // returned bool must tell the two apart.
        QTimer::singleShot(0, [ok] {
            if (auto* dialog = dynamic_cast<TF_ColorCorrector*>(QApplication::activeModalWidget())) {
                if (ok)
                    Tap(dialog->findChild<QWidget*>("But_Ok"));
                else
                    dialog->reject();
            }
        });
        EXPECT_EQ(ShowColorCorrector(nullptr, false), ok);
    }
}

} // namespace
