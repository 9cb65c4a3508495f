/*
 * Checks the panels by setting a property or tapping them and reading back what follows: the split
 * caption and its measures, the focus, the colour in use, and the pixels a border leaves on its
 * parent. The caption and colour tests need no window and build the panel alone, whereas the focus
 * test waits for Host to become active, since a widget only gets the focus in an active window.
 */
#include <QFontMetrics>
#include <QTest>

#include "ControlsFixture.h"
#include "controls/uSpecialPanels.h"
#include "controls/uVisuals.h"

using SpecialPanelsTest = ControlsTest;

TEST_F(SpecialPanelsTest, CaptionSplitsAtEveryBlankAndKeepsTheWidestWord)
{
    TAdvancedFlatPanel panel;
    panel.setFont(PanelFont(13));
    panel.SetCaption("Knee  Point ");
    // Two blanks in a row give an empty word between them, but the blank at the end adds none.
    EXPECT_EQ(panel.Words(), QStringList({"Knee", "", "Point"}));
    EXPECT_EQ(panel.Caption(), "Knee  Point ");
    EXPECT_EQ(panel.LongestWord(), 5);
    // The expected width is measured in bold, although the panel was given PanelFont(13) without
    // that flag.
    QFont bold = PanelFont(13, true);
    const int pointWidth = QFontMetrics(bold).horizontalAdvance("Point");
    EXPECT_EQ(panel.WidestWord(), pointWidth);

    // The maxima are never lowered by a shorter caption.
    panel.SetCaption("Gain");
    EXPECT_EQ(panel.Words(), QStringList({"Gain"}));
    EXPECT_EQ(panel.LongestWord(), 5);
    EXPECT_EQ(panel.WidestWord(), pointWidth);
}

TEST_F(SpecialPanelsTest, TappedPanelTakesTheFocus)
{
    auto* first = new TAdvancedFlatPanel(&Host);
    auto* second = new TAdvancedFlatPanel(&Host);
    second->move(0, 50);
    Host.show();
    Host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Host));

    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(second->hasFocus());
    QTest::mouseDClick(first, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(first->hasFocus());

    // A row inside a panel that takes the focus too: the tap is the row's alone.
    auto* row = new TAdvancedFlatPanel(second);
    row->setGeometry(0, 0, 20, 20);
    row->show();
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(row->hasFocus());
}

TEST_F(SpecialPanelsTest, SelectablePanelShowsTheColourOfItsState)
{
    const QColor normal(10, 20, 30), selected(200, 100, 0), otherNormal(1, 2, 3);
    TSelectablePanel panel;
    panel.SetNormalColor(normal);
    panel.SetSelectedColor(selected);
    EXPECT_EQ(panel.Color(), normal);

    panel.SetSelected(true);
    EXPECT_EQ(panel.Color(), selected);
    panel.SetNormalColor(otherNormal); // a selected panel keeps its look
    EXPECT_EQ(panel.Color(), selected);
    panel.SetSelected(false);
    EXPECT_EQ(panel.Color(), otherNormal);
}

TEST_F(SpecialPanelsTest, BorderDrawsItsPictureOverTheParentColour)
{
    auto* border = new TBorder(&Host);
    EXPECT_EQ(border->size(), QSize(25, 25));
    // The picture is smaller than the 25 by 25 border, so (5, 5) tests a transparent pixel of it
    // and (20, 20) the part it doesn't reach.
    QImage picture = Filled(10, 10, Qt::transparent);
    picture.setPixelColor(2, 3, Qt::red);
    border->SetBackGround(picture);

    EXPECT_EQ(PixelAt(2, 3), QColor(Qt::red));
    EXPECT_EQ(PixelAt(5, 5), HostColor);
    EXPECT_EQ(PixelAt(20, 20), HostColor);
}
