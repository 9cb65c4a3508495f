/*
 * Clicks TVek3Button controls placed on a shown Host and checks which of them stay down, what they
 * report and what they paint. The fixture's AddButton makes the buttons and routes each OnClick
 * into Clicked, so a test can compare the order of the calls as well as the final states. The
 * painting tests read pixels back from Host, so colours are judged as the parent shows them.
 */
#include <QTest>

#include "ControlsFixture.h"
#include "controls/uSpecialButtons.h"

namespace {

class Vek3ButtonTest : public ControlsTest {
protected:
    TVek3Button* AddButton(int groupIndex)
    {
        auto* button = new TVek3Button(&Host);
        // The row comes from the number of buttons made so far, at y 0, 30, 60, so that none
        // covers another and takes its clicks.
        button->setGeometry(0, 30 * int(Buttons.size()), 75, 30);
        button->SetCaption(QString("Value %1").arg(Buttons.size()));
        button->SetGroupIndex(groupIndex);
        button->OnClick = [this](TVek3Button* sender) { Clicked.push_back(sender); };
        Buttons.push_back(button);
        return button;
    }
    void Tap(TVek3Button* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10)); }

    std::vector<TVek3Button*> Buttons;
    std::vector<TVek3Button*> Clicked;
};

} // namespace

TEST_F(Vek3ButtonTest, OneButtonOfAGroupIsDown)
{
    TVek3Button* first = AddButton(1);
    TVek3Button* second = AddButton(1);
    TVek3Button* other = AddButton(2);
    Host.show();

    Tap(first);
    Tap(other);
    EXPECT_TRUE(first->Down());
    EXPECT_EQ(first->State(), TVek3Button::bsExclusive);
    Tap(second);
    EXPECT_FALSE(first->Down());
    EXPECT_EQ(first->State(), TVek3Button::bsUp);
    EXPECT_TRUE(second->Down());
    EXPECT_TRUE(other->Down()); // another group
    Tap(second); // not allowed all up
    EXPECT_TRUE(second->Down());
    // The tap that left second down is in the list too: OnClick runs even when the state doesn't
    // change.
    EXPECT_EQ(Clicked, std::vector<TVek3Button*>({first, other, second, second}));

    second->SetAllowAllUp(true);
    Tap(second);
    EXPECT_FALSE(second->Down());
}

TEST_F(Vek3ButtonTest, ButtonOutsideAGroupNeverStaysDown)
{
    TVek3Button* button = AddButton(0);
    Host.show();
    button->SetDown(true);
    EXPECT_FALSE(button->Down());
    Tap(button);
    EXPECT_FALSE(button->Down());
    EXPECT_EQ(Clicked.size(), 1u);
}

TEST_F(Vek3ButtonTest, ExclusiveButtonShowsWhiteBoldTextOnPetrol)
{
    TVek3Button* button = AddButton(1);
    button->SetFlat(true);
    button->SetTransparent(false);
    button->SetColor(QColor(111, 174, 111));
    Host.show();
    EXPECT_EQ(PixelAt(3, 3), QColor(111, 174, 111)); // a flat opaque button shows its own colour

    button->SetDown(true);
    const QImage face = Host.grab(button->geometry()).toImage();
    EXPECT_EQ(face.pixelColor(3, 3), QColor(70, 103, 112));
    bool whiteText = false;
    // Where the glyphs fall depends on the font, so the whole middle row is searched and one pure
    // white pixel is enough.
    for (int x = 0; x < face.width(); ++x)
        whiteText = whiteText || face.pixelColor(x, face.height() / 2) == QColor(Qt::white);
    EXPECT_TRUE(whiteText);
}

TEST_F(Vek3ButtonTest, TransparentFlatButtonLeavesTheParentShowing)
{
    AddButton(0)->SetFlat(true);
    Host.show();
    EXPECT_EQ(PixelAt(3, 3), HostColor);
}
