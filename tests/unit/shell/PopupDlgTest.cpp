// The option popup: where its buttons go on the page, how their colours tell shared and current
// values apart, and how it ends: a value tapped, a tap elsewhere, or its widget gone.
#include "shell/uPopupDlg.h"

#include "../common/CommonFixtures.h"
#include "FakeDevice.h"
#include "Taps.h"
#include "common/uRegistry.h"
#include "common/uSkins.h"
#include "controls/uSpecialButtons.h"
#include "model/uDescriptor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct TExpectedButton {
    QString caption;
    QColor color;
    bool bold;
};

// Runs act on the open popup as soon as the popup waits for the operator; a popup that act does
// not end is a failure and is closed, so that a test never waits for ever.
void WhenOpen(const std::function<void(TPopupDlg&)>& act)
{
    // Must be called before the popup opens, since opening blocks: the timer then fires in the
    // popup's own event loop. The action is captured by copy because the caller's temporary is
    // gone by that time.
    QTimer::singleShot(0, [act] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* popup = dynamic_cast<TPopupDlg*>(window); popup && popup->isVisible()) {
                act(*popup);
                // The popup is read again after the action, so an action may end it but must not
                // delete it.
                if (!popup->Done()) {
                    ADD_FAILURE() << "the popup still waits";
                    popup->close();
                }
                return;
            }
        ADD_FAILURE() << "no popup open";
    });
}

TVek3Button* ButtonOf(TPopupDlg& popup, std::uint16_t value)
{
    // Buttons are found by object name, "Option" and the value; the result is null if the popup
    // has no such value.
    return popup.findChild<TVek3Button*>(QStringLiteral("Option%1").arg(value));
}

TFunctionOption Option(std::uint16_t value, const char* text, bool shared, bool selected = false)
{
    TFunctionOption option;
    option.Value = value;
    option.Text = text;
    option.Shared = shared;
    option.Selected = selected;
    return option;
}

// A page at the screen's origin with a mode widget on it; no skin is active.
struct PopupTest : ::testing::Test {
    TTemporarySettings Settings;
    QWidget Page;
    // Owned by Page as its child. A test may delete it, which also takes it off the page, and must
    // then set this pointer to null or to a new widget.
    TNSModeWidget* Widget;

    PopupTest() : Widget(new TNSModeWidget(&Page))
    {
        Page.setGeometry(0, 0, 640, 480);
        Widget->setGeometry(100, 50, 150, 45);
        // The page has to be on screen, as the popup is placed from the widget's global position.
        Page.show();
    }
};

} // namespace

// The buttons start 5 pixels right of the widget, level with its top, in the fewest columns that
// still end above the page's bottom. If they do not fit to the right they go to the left, and if
// neither side has room they use fewer columns and move up.
TEST(PopupArrangement, ButtonsGoBesideTheWidgetInAsManyColumnsAsThePageNeeds)
{
    const QRect page(0, 0, 640, 480);
    // In the second case 480 - 300 leaves 180 pixels, four rows of 45, so eight values need two
    // columns. At x = 450 the right side would end at 450 + 150 + 5 + 75 = 680, beyond 640, so the
    // buttons start at 450 - 5 - 75 = 370. At y = 430 only one row fits and eight columns would be
    // 600 wide; four columns in two rows end at 340 + 90 = 430, the widget's top.
    const struct {
        const char* name;
        QRect page;
        QRect widget;
        int count;
        QRect place;
        int columns;
        int rows;
    } cases[] = {
        {"one column while it fits below", page, {100, 50, 150, 45}, 3, {255, 50, 75, 135}, 1, 3},
        {"two columns of four lower down", page, {100, 300, 150, 45}, 8, {255, 300, 150, 180}, 2, 4},
        // Three columns would fit in three rows, but a remainder counts as rows of its own.
        {"a remainder asks for more columns", page, {100, 320, 150, 45}, 8, {255, 320, 300, 90}, 4, 2},
        {"off the right edge: to the left of the widget", page, {450, 100, 150, 45}, 3, {370, 100, 75, 135}, 1, 3},
        {"no room on either side: fewer columns above the widget", page, {100, 430, 150, 45}, 8, {255, 340, 300, 90}, 4, 2},
        {"a page lower on a larger screen", {0, 300, 640, 480}, {100, 700, 150, 45}, 4, {255, 700, 300, 45}, 4, 1},
        {"a single value", page, {100, 430, 150, 45}, 1, {255, 430, 75, 45}, 1, 1},
    };
    for (const auto& c : cases) {
        const TPopupArrangement arrangement = ArrangeOptionButtons(c.page, c.widget, QSize(TPopupDlg::ButtonWidth, 45), c.count);
        EXPECT_EQ(arrangement.Place, c.place) << c.name;
        EXPECT_EQ(arrangement.Columns, c.columns) << c.name;
        EXPECT_EQ(arrangement.Rows, c.rows) << c.name;
    }
}

TEST_F(PopupTest, ButtonsShowWhetherEveryCameraOffersTheValueAndWhichIsCurrent)
{
    // Two facts make four colours: whether every camera offers the value, and whether it is the
    // current one.
    const QColor shared(111, 174, 111), selected(150, 182, 87), nonShared(174, 111, 111), selectedNonShared(182, 150, 87);
    const struct {
        const char* name;
        std::vector<TFunctionOption> options;
        std::vector<TExpectedButton> buttons;
        std::uint16_t value;
    } cases[] = {
        {"one camera",
         {Option(4, "Low", true), Option(8, "High", true, true), Option(12, "Auto", true)},
         {{"Low", shared, false}, {"High", selected, true}, {"Auto", shared, false}},
         8},
        {"several cameras",
         {Option(1, "Auto", true), Option(2, "Manual", false, true), Option(3, "Preset", false), Option(1, "Auto", true)},
         {{"Auto", shared, false}, {"Manual", selectedNonShared, true}, {"Preset", nonShared, false}},
         2},
    };
    // Near the page's bottom the buttons stand in two columns, the last cell left empty.
    Widget->move(100, 380);
    for (const auto& c : cases) {
        TPopupDlg popup;
        popup.Prepare(Widget, c.options);
        // The second case lists value 1 twice and expects three buttons for four options, so a
        // repeated value gets one button.
        ASSERT_EQ(popup.Buttons().size(), c.buttons.size()) << c.name;
        // From y = 380 there are 100 pixels left, room for two rows, and three values then need
        // two columns.
        EXPECT_EQ(popup.Columns(), 2) << c.name;
        EXPECT_EQ(popup.Value(), c.value) << c.name;
        QRegion shown;
        for (std::size_t i = 0; i < c.buttons.size(); ++i) {
            const TVek3Button* button = popup.Buttons()[i];
            EXPECT_EQ(button->Caption(), c.buttons[i].caption) << c.name << " " << i;
            EXPECT_EQ(button->Color(), c.buttons[i].color) << c.name << " " << i;
            EXPECT_EQ(button->font().bold(), c.buttons[i].bold) << c.name << " " << i;
            // Cells fill row by row: button 2 starts the second row at (0, 45).
            EXPECT_EQ(button->geometry(), QRect(75 * int(i % 2), 45 * int(i / 2), 75, 45)) << c.name << " " << i;
            shown += button->geometry();
        }
        // The mask cuts out the empty fourth cell, so the page shows through there.
        EXPECT_EQ(popup.mask(), shown) << c.name << ": only the buttons show";
    }
}

TEST_F(PopupTest, TheSkinMayRecolourTheValues)
{
    const QString folder = QString::fromStdString(Settings.Path("skins/Studio"));
    ASSERT_TRUE(QDir().mkpath(folder + "/Settings Overview"));
    QFile colors(folder + "/Settings Overview/Colors.cfg");
    ASSERT_TRUE(colors.open(QIODevice::WriteOnly));
    colors.write("[Functions]\r\nSharedValueColor=102030\r\nSelectedNonSharedSquareColor=405060\r\n");
    colors.close();
    ASSERT_TRUE(WriteRegString("0", folder.toStdString(), TRootKey::CurrentUser, RegKeySkins));
    ASSERT_TRUE(SetActiveSkin(0));

    TPopupDlg popup;
    // One value for each colour the skin sets, and a shared current one for a colour it leaves
    // out.
    popup.Prepare(Widget, {Option(1, "On", true), Option(2, "Off", false, true), Option(3, "Auto", true, true)});
    EXPECT_EQ(ButtonOf(popup, 1)->Color(), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(ButtonOf(popup, 2)->Color(), QColor(0x40, 0x50, 0x60));
    EXPECT_EQ(ButtonOf(popup, 3)->Color(), QColor(150, 182, 87)) << "a colour the skin leaves out keeps its default";
}

TEST_F(PopupTest, ATappedValueIsSentByTheModeWidget)
{
    VirtualPlatform platform;
    auto function = std::make_unique<TNSFunctionEx3>(600, 1);
    function->SetDescriptor(KindMode);
    function->AddItems({4, 8, 12}, {"Low", "High", "Auto"});
    // The current value, which the popup must mark; setting it must not count as sending, as only
    // 12 is expected in the list.
    function->SetValue(8);
    std::vector<std::int32_t> sent;
    function->OnSent = [&sent](TNSFunctionBase*, std::int32_t value) { sent.push_back(value); };
    Widget->SetFunctions({function.get()});
    // The mode widget reaches the popup only through this hook, so it must be set before the tap.
    // It is shared by the process and is cleared again below.
    WidgetHooks().ShowOptionPopup = ShowOptionPopup;

    WhenOpen([this](TPopupDlg& popup) {
        EXPECT_EQ(popup.pos(), Widget->mapToGlobal(QPoint(150 + 5, 0)));
        EXPECT_TRUE(ButtonOf(popup, 8)->font().bold());
        Tap(ButtonOf(popup, 12));
    });
    // Does not return until the popup has ended, so the action above has to be scheduled first.
    QTest::mouseClick(Widget, Qt::LeftButton);
    WidgetHooks().ShowOptionPopup = nullptr;
    EXPECT_EQ(sent, std::vector<std::int32_t>{12});
    EXPECT_FALSE(Widget->OnRelease) << "the popup lets the widget go";
}

TEST_F(PopupTest, ATapElsewhereDismissesThePopupAndStillReachesItsControl)
{
    auto* other = new QPushButton("other", &Page);
    other->setGeometry(400, 300, 80, 40);
    other->show();
    int clicks = 0;
    QObject::connect(other, &QPushButton::clicked, [&clicks] { ++clicks; });

    WhenOpen([other](TPopupDlg&) { QTest::mouseClick(other, Qt::LeftButton); });
    // An empty result means that no value was chosen. The click count then shows that the tap
    // which dismissed the popup was not swallowed.
    EXPECT_EQ(ShowOptionPopup(Widget, {Option(1, "On", true, true), Option(2, "Off", true)}), std::nullopt);
    EXPECT_EQ(clicks, 1);
}

TEST_F(PopupTest, AWidgetThatGoesAwayEndsThePopupWithoutAChoice)
{
    const struct {
        const char* how;
        // Takes the pointer by reference so that the destroying variant can null the fixture's
        // Widget and the loop sees that it is gone.
        std::function<void(TNSModeWidget*&)> end;
    } ways[] = {
        {"hidden", [](TNSModeWidget*& w) { w->AvailabilityChanged(AvailabilityHidden); }},
        {"destroyed",
         [](TNSModeWidget*& w) {
             delete w;
             w = nullptr;
         }},
    };
    for (const auto& way : ways) {
        // Needed after a pass that destroyed the widget; after a pass that hid it, the show()
        // below is what brings it back.
        if (!Widget)
            Widget = new TNSModeWidget(&Page);
        Widget->setGeometry(100, 50, 150, 45);
        Widget->show();
        WhenOpen([this, &way](TPopupDlg&) { way.end(Widget); });
        // The widget disappears while this call is still waiting, so the call must return without
        // touching it again.
        EXPECT_EQ(ShowOptionPopup(Widget, {Option(1, "On", true, true), Option(2, "Off", true)}), std::nullopt) << way.how;
        // A deleted widget has no callback left to look at, so only the hidden one is checked.
        if (Widget)
            EXPECT_FALSE(Widget->OnRelease) << way.how << ": a hidden widget must not call into a popup that is gone";
    }
}
