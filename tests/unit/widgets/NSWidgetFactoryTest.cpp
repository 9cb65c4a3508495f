/*
 * Runs CreateWidget against one small system and checks the class, the bound functions and the
 * entry in the group. The first argument picks a system through the SelectedSystem hook; index 0
 * is the fixture's system and other indexes have none, which leaves the PanelFunction hook as the
 * source. Functions are put on a device with Give before a widget is asked for. A kind without a
 * widget raises an assertion, while a special id whose conditions are not met gives a null
 * pointer.
 */
#include "WidgetFixture.h"

#include "common/uAssert.h"
#include "widgets/uNSWidgetFactory.h"

#include <gtest/gtest.h>

#include <typeindex>

namespace {

// A group panel that only keeps its list of widgets.
struct TestGroup : QWidget, TWidgetGroup {
    std::vector<TNSWidget*> Widgets;
    void AppendWidget(TNSWidget* widget) override { Widgets.push_back(widget); }
    void RemoveWidget(TNSWidget* widget) override { std::erase(Widgets, widget); }
    void ArrangeWidgets() override {}
    void RecountWidgets() override {}
};

struct FactoryTest : ::testing::Test, WidgetFixture {
    TNSSystem System{1, nullptr};
    TestGroup Group;

    FactoryTest()
    {
        WidgetHooks().SelectedSystem = [this](std::size_t index) { return index == 0 ? &System : nullptr; };
    }
    ~FactoryTest() override
    {
        // The hooks outlive the test and hold lambdas that refer to this fixture or to locals of a
        // test, so they are emptied here, before the members go.
        WidgetHooks() = {};
        WidgetFactoryHooks() = {};
    }
    // Gives the device (0 camera, 1 base station, 2 OCP) a visible function of the kind.
    TNSFunctionBase* Give(std::uint16_t id, std::uint8_t kind = KindAnalog, std::size_t device = 0)
    {
        // An id already on the device gives the same function again, with its descriptor set anew.
        // Record makes what the function sends appear in Sent. The static_cast is unchecked and
        // needs the list to create a TNSFunctionEx2 or a class derived from it.
        TNSFunctionBase* function = System.DeviceAt(device)->Functions().GetOrCreate(id);
        function->SetDescriptor(kind);
        Record(*static_cast<TNSFunctionEx2*>(function));
        return function;
    }
    // Returns 0 for an empty list, so an unbound widget fails the comparison instead of reading
    // the front of nothing.
    static std::uint16_t FirstId(const TArrayOfFunctions& functions) { return functions.empty() ? 0 : functions.front()->Id(); }
};

} // namespace

TEST_F(FactoryTest, KindPicksTheClass)
{
    struct Case {
        std::uint8_t kind;
        std::type_index type;
    };
    const Case cases[] = {
        {KindAnalog, typeid(TNSAnalogWidget)}, {KindMode, typeid(TNSModeWidget)}, {KindSwitch, typeid(TNSSwitchWidget)},
        {KindText, typeid(TNSStringWidget)},   {KindUnit, typeid(TNSUnitWidget)},
    };
    // Raised before use, so the cases get 601 to 605 and none meets the descriptor of another.
    std::uint16_t id = 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        Give(++id, c.kind);
        TNSWidget* widget = CreateWidget(0, id, &Group);
        ASSERT_NE(widget, nullptr);
        // typeid of the object gives its exact class; a dynamic_cast would also accept a derived
        // one.
        EXPECT_EQ(std::type_index(typeid(*widget)), c.type);
        EXPECT_EQ(widget->parentWidget(), &Group);
        EXPECT_EQ(Group.Widgets.back(), widget);
        EXPECT_EQ(widget->FFunctionId, id);
        // Masked because Alignment() may carry vertical flags too.
        EXPECT_EQ(widget->Alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    }
}

TEST_F(FactoryTest, KindWithoutWidgetIsAFault)
{
    for (std::uint8_t kind : {std::uint8_t(KindList), std::uint8_t(6)}) {
        Give(700 + kind, kind);
        // Caught by hand and not with EXPECT_THROW, because the message must name the kind.
        // ADD_FAILURE is reached only if nothing was thrown.
        try {
            CreateWidget(0, 700 + kind, &Group);
            ADD_FAILURE() << "no fault for kind " << int(kind);
        } catch (const EAssertionFailed& e) {
            EXPECT_NE(std::string(e.what()).find(Format("Unknown functiontype : %u", unsigned(kind))), std::string::npos);
        }
    }
    // A fault must not leave an entry in the group's list.
    EXPECT_TRUE(Group.Widgets.empty());
}

TEST_F(FactoryTest, SpecialIdsGetTheirWidgetAndFunctions)
{
    struct Case {
        std::uint16_t id;
        std::type_index type;
        std::uint16_t control;
        std::uint16_t display;
    };
    // The requested id may be either side of the pair: 542 is the control function and is shown by
    // 1039, while 633 is the display function and is changed through 549. Where both columns hold
    // the same id, one function serves both.
    const Case cases[] = {
        {542, typeid(TNSIrisWidget), 542, 1039},      {633, typeid(TNSAnalogWidget), 549, 633},
        {662, typeid(TNSExposureWidget), 661, 662},   {776, typeid(TNSTriggerWidget), 8192, 776},
        {785, typeid(TNSCallWidget), 785, 785},       {1224, typeid(TNSLightingWidget), 1224, 1224},
        {2326, typeid(TNSColorCorrectorWidget), 2326, 2326}, {4098, typeid(TNSFileWidget), 4098, 8195},
        {8267, typeid(TNSDiagBarWidget), 8267, 8267},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Give(c.control);
        Give(c.display);
        TNSWidget* widget = CreateWidget(0, c.id, &Group);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(std::type_index(typeid(*widget)), c.type);
        EXPECT_EQ(FirstId(widget->GetControlFunctions()), c.control);
        EXPECT_EQ(FirstId(widget->GetDisplayFunctions()), c.display);
    }
    // Both halves of the pair must be relative, the displayed 633 as well as the changed 549.
    EXPECT_EQ(System.FindFunction(549, DeviceAny)->Relative(), 1);
    EXPECT_EQ(System.FindFunction(633, DeviceAny)->Relative(), 1);
}

TEST_F(FactoryTest, SpecialWidgetWithoutItsFunctionsIsDropped)
{
    Give(542); // no display function 1039
    EXPECT_EQ(CreateWidget(0, 542, &Group), nullptr);
    // These two functions are enough in the test of the special ids; the difference here is 8216.
    Give(661);
    Give(662);
    Give(8216); // available: the exposure is shown elsewhere, and 662 has no plain widget either
    EXPECT_EQ(CreateWidget(0, 662, &Group), nullptr);
    EXPECT_TRUE(Group.Widgets.empty());
}

TEST_F(FactoryTest, ConnectionStatusComesFromItsOwnDeviceType)
{
    Give(BaseStationCommId, KindMode, 0); // the camera head has the id too
    TNSWidget* widget = CreateWidget(0, BaseStationCommId, &Group);
    ASSERT_NE(widget, nullptr);
    // Compared by address, so the camera's function with the same id would not pass.
    EXPECT_EQ(widget->GetDisplayFunctions().front(), System.BaseStation()->Functions().Find(BaseStationCommId));
    EXPECT_EQ(widget->GetControlFunctions(), widget->GetDisplayFunctions());
}

TEST_F(FactoryTest, OneWidgetDrivesTheFunctionOfEveryDevice)
{
    Give(513, KindAnalog, 0);
    Give(513, KindAnalog, 1);
    TNSWidget* widget = CreateWidget(0, 513, &Group);
    ASSERT_NE(widget, nullptr);
    // A single step of 3 goes out once per device that has the id, hence two entries in Sent.
    widget->KnobStep(3);
    EXPECT_EQ(Sent, (std::vector<std::int32_t>{3, 3}));
}

TEST_F(FactoryTest, PanelFunctionsAndMenuEntries)
{
    Give(513);
    auto own = MakeFunction(513, KindSwitch);
    // The hooks hand out pointers to own and entry, so both must live as long as CreateWidget may
    // ask for them.
    const TMenuDefinition entry{513, 0, "Gain", "Master", false, 1, 0x103};
    WidgetFactoryHooks().PanelFunction = [&](std::uint16_t id) { return id == 513 ? own.get() : nullptr; };
    WidgetFactoryHooks().MenuEntry = [&](std::uint16_t id) { return id == 513 ? &entry : nullptr; };

    TNSWidget* widget = CreateWidget(1, 513, &Group); // beyond the selection: the panel has it
    ASSERT_NE(widget, nullptr);
    // The system has a 513 too; the bound function must be the panel's.
    EXPECT_EQ(widget->GetDisplayFunctions(), TArrayOfFunctions{own.get()});
    EXPECT_EQ(widget->FFunctionName, "Master");
    // Taken from the entry's last field, where 0x103 comes out as knob position 3.
    EXPECT_EQ(widget->FKnobPosition, 3);
    // 514 is on the system but neither hook knows it. Index 1 therefore finds no function, and
    // index 0 makes a widget at position 2, with no menu entry to set another.
    Give(514);
    EXPECT_EQ(CreateWidget(1, 514, &Group), nullptr);
    EXPECT_EQ(CreateWidget(0, 514, &Group)->FKnobPosition, 2);
}

TEST_F(FactoryTest, PlainCreatorsMakeUnboundWidgets)
{
    EXPECT_NE(dynamic_cast<TNSAnalogWidget*>(CreateAnalogWidget(&Group)), nullptr);
    EXPECT_NE(dynamic_cast<TNSModeWidget*>(CreateModeWidget(&Group)), nullptr);
    EXPECT_NE(dynamic_cast<TNSSwitchWidget*>(CreateSwitchWidget(&Group)), nullptr);
    TNSWidget* sceneFile = CreateSceneFileWidget(&Group);
    EXPECT_NE(dynamic_cast<TNSSceneFileWidget*>(sceneFile), nullptr);
    EXPECT_EQ(sceneFile->parentWidget(), &Group);
    // Counts cannot be negative, so the sum is 0 only if both are.
    EXPECT_EQ(sceneFile->DisplayFunctionCount() + sceneFile->ControlFunctionCount(), 0u);
}
