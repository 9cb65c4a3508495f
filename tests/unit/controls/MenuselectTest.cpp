/*
 * These tests drive a TButtonPanel through its public calls and simulated mouse clicks, and check
 * its layout, its button states and the pixels it paints. Each test starts with an empty panel on
 * the visible host and adds its own buttons, whose keys run from 0 and so equal their index.
 * Clicks come back through OnButtonClicked into one list, which shows their order as well as their
 * number.
 */
#include <QTest>

#include "ControlsFixture.h"
#include "controls/uMenuselect.h"
#include "controls/uScrollBar.h"

namespace {

class ButtonPanelTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        Panel = new TButtonPanel(&Host);
        Panel->setObjectName("ButtonPanel1");
        Panel->setGeometry(0, 0, 110, 428);
        Panel->SetIndent(28);
        Panel->OnButtonClicked = [this](TMenuSelectButton* sender) { Clicked.push_back(sender); };
        Host.show();
    }
    void AddButtons(int count)
    {
        for (int key = 0; key < count; ++key)
            Panel->AddButton(QString("Page %1").arg(key), key, QColor(Qt::white));
    }
    TMenuSelectButton* Button(int index) const { return Panel->Buttons().at(index); }

    TButtonPanel* Panel = nullptr;
    std::vector<TMenuSelectButton*> Clicked;
};

} // namespace

TEST_F(ButtonPanelTest, AButtonPerKey)
{
    AddButtons(3);
    // A key already in use adds nothing: the call hands back the existing button, which keeps its
    // first text.
    TMenuSelectButton* again = Panel->AddButton("Other", 1, QColor(Qt::red));
    EXPECT_EQ(Panel->Buttons().size(), 3u);
    EXPECT_EQ(again, Button(1));
    EXPECT_EQ(again->ItemText(), "Page 1");
    EXPECT_EQ(Panel->ButtonByKey(2), Button(2));
    EXPECT_EQ(Panel->ButtonByKey(7), nullptr);
    // The indent of 28 is the left edge, and 77 is what is left of the width: 110 - 28 - 5.
    // Buttons stand 38 apart below a top margin of 5, so index 2 starts at 81.
    EXPECT_EQ(Button(2)->geometry(), QRect(28, 2 * 38 + 5, 77, 38));
}

TEST_F(ButtonPanelTest, ScrollBarChoosesTheFirstButtonShown)
{
    AddButtons(14);
    auto* bar = new TVekScrollBar(Panel);
    bar->SetMax(13);
    bar->OnCurChange = [this](TVekScrollBar* sender) { Panel->ScrollChanged(sender); };
    bar->SetCur(3);

    EXPECT_EQ(Panel->TopIndex(), 3);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(Button(i)->isVisible(), i >= 3) << i;
    EXPECT_EQ(Button(3)->y(), 5);
    EXPECT_EQ(Button(13)->y(), 5 + 10 * 38);

    // The sender may also be a button, which then becomes the top one itself. Button 4, visible
    // until now, has to disappear as well.
    Panel->ScrollChanged(Button(5));
    EXPECT_EQ(Panel->TopIndex(), 5);
    EXPECT_FALSE(Button(4)->isVisible());
    EXPECT_FALSE(Button(0)->isVisible());
}

TEST_F(ButtonPanelTest, TapTogglesTheButtonAndReleasesTheOthers)
{
    AddButtons(3);
    QTest::mouseClick(Button(0), Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_TRUE(Button(0)->Down());
    QTest::mouseClick(Button(1), Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_TRUE(Button(1)->Down());
    EXPECT_FALSE(Button(0)->Down());
    EXPECT_EQ(Button(0)->State(), TMenuSelectButton::StateHot);
    QTest::mouseClick(Button(1), Qt::LeftButton, {}, QPoint(20, 15)); // already down: goes up, still clicks
    EXPECT_FALSE(Button(1)->Down());
    EXPECT_EQ(Clicked, std::vector<TMenuSelectButton*>({Button(0), Button(1), Button(1)}));
}

TEST_F(ButtonPanelTest, FaceIsTintedWithThePageColourUnlessBlack)
{
    // Red works out as (120 * 208 + 255 * 48) / 256 = 145, and the other two as 120 * 208 / 256 =
    // 97, both cut to whole numbers.
    TMenuSelectButton* tinted = Panel->AddButton("Gain", 0, QColor(255, 0, 0));
    TMenuSelectButton* plain = Panel->AddButton("Black", 1, QColor(0, 0, 0));
    // Per byte (face * 208 + page * 48) / 256 with the up face RGB(120,120,120).
    EXPECT_EQ(PixelAt(28 + 3, tinted->y() + 10), QColor(145, 97, 97));
    EXPECT_EQ(PixelAt(28 + 3, plain->y() + 10), QColor(120, 120, 120));
    plain->SetDown(true);
    EXPECT_EQ(PixelAt(28 + 3, plain->y() + 10), QColor(92, 92, 92));
}

TEST_F(ButtonPanelTest, ButtonsLeaveTheBottomStripOfThePanelFree)
{
    Panel->resize(110, 90); // the second button (43 to 81) reaches below 90 - 14
    AddButtons(2);
    ASSERT_TRUE(Button(1)->isVisible());
    EXPECT_EQ(PixelAt(28 + 3, 70), QColor(145, 145, 145)); // the face, tinted white
    // Row 78 is inside the button's rectangle but past 90 - 14 = 76, so the face must not show
    // there.
    EXPECT_EQ(PixelAt(28 + 3, 78), QColor(210, 217, 219));
}

TEST_F(ButtonPanelTest, DemoShowsEveryParameterPage)
{
    Panel->SetDemo(true);
    ASSERT_EQ(Panel->Buttons().size(), 53u);
    EXPECT_EQ(Button(0)->ItemText(), "Gain");
    EXPECT_EQ(Button(52)->PageKey(), 52);
    Panel->SetDemo(false);
    EXPECT_TRUE(Panel->Buttons().empty());
}
