/*
 * Builds pages of panels, rows and controls by hand and checks how visibility, layout, colour and
 * focus pass between them. An availability change runs upward: the row recounts its visible
 * controls, the panel and the page follow, and the page tells the parameter area. Layout runs
 * downward, from ArrangePanels on the page to ArrangeWidgets on a row. Tests that check geometry
 * call the arranging method themselves instead of waiting for an event loop.
 */
#include "widgets/uFunctionGroups.h"

#include "common/uColors.h"

#include <QApplication>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A control without functions: the tests show and hide it as a function's availability would.
class PlainWidget : public TNSWidget {
public:
    PlainWidget(TGroup* group, int knob, int width = 50) : TNSWidget(group)
    {
        // The position is set before AppendWidget, so the group finds the final value when it
        // takes the control.
        FKnobPosition = std::uint8_t(knob);
        resize(width, 25);
        group->AppendWidget(this);
    }
    void UpdateValue(std::int32_t) override {}
    // What an availability change does.
    void SetAvailable(bool available)
    {
        // The visibility changes first because the recount goes by what is shown at that moment.
        // The parent must be a TGroup, as the result of the cast is used at once.
        setVisible(available);
        dynamic_cast<TGroup*>(parentWidget())->RecountWidgets();
    }
};

// A parameter area that counts what its pages tell it.
class CountingArea : public QWidget, public TPageArea {
public:
    // At a height of 428 nine rows of 45 fit (405) and ten do not (450), which is the edge the
    // scroll bar cases stand on.
    CountingArea() { resize(438, 428); }
    void RequestLayout() override { ++LayoutRequests; }
    void PageShownChanged() override { ++PageChanges; }
    int LayoutRequests = 0;
    int PageChanges = 0;
};

class CountingColumn : public QWidget, public TRowColumn {
public:
    void RecountCells() override { ++Recounts; }
    int Recounts = 0;
};

struct Area : ::testing::Test {
    CountingArea Parameters;
    TPage* Page = new TPage(&Parameters);

    TGroup* AddRow(TGroupPanel* panel)
    {
        auto* group = new TGroup;
        panel->AppendGroup(group);
        return group;
    }
    // count rows of the panel, each with one visible control.
    void AddShownRows(TGroupPanel* panel, int count)
    {
        // SetAvailable and not a bare show(), since the recount it causes makes the row visible
        // and lets the panel count it.
        for (int n = 0; n < count; ++n)
            (new PlainWidget(AddRow(panel), 2))->SetAvailable(true);
    }
    // isHidden() gives the widget's own state, whereas isVisible() would also be false while a
    // parent is not on screen.
    static bool Shown(const QWidget* widget) { return !widget->isHidden(); }
};

} // namespace

TEST_F(Area, VisibilityTravelsUpFromTheWidgetsToThePage)
{
    Parameters.show();
    TGroup* gain = AddRow(Page->RightPanel());
    auto* red = new PlainWidget(gain, 0);
    auto* green = new PlainWidget(gain, 1);
    red->SetAvailable(false);
    green->SetAvailable(false);
    EXPECT_FALSE(Shown(gain));
    EXPECT_FALSE(Shown(Page->RightPanel()));
    EXPECT_FALSE(Shown(Page));
    // Building and hiding the controls may already have reported changes, so the count starts
    // here.
    Parameters.PageChanges = 0;

    red->SetAvailable(true);
    EXPECT_EQ(gain->VisibleWidgets(), 1);
    EXPECT_TRUE(Shown(gain));
    EXPECT_TRUE(Shown(Page->RightPanel()));
    EXPECT_FALSE(Shown(Page->LeftPanel()));
    EXPECT_TRUE(Shown(Page));
    EXPECT_EQ(Page->RightPanel()->VisibleGroups(), 1);
    EXPECT_EQ(Parameters.PageChanges, 1);
    const int requests = Parameters.LayoutRequests;
    EXPECT_GE(requests, 1);

    // Green appears before red goes, so the row passes from one visible control to two and back to
    // one. It is at no point empty, and no new layout is asked for.
    green->SetAvailable(true);
    red->SetAvailable(false);
    EXPECT_TRUE(Shown(gain)); // green is still there
    EXPECT_EQ(Parameters.LayoutRequests, requests);

    TGroup* mode = AddRow(Page->LeftPanel());
    auto* studio = new PlainWidget(mode, 2);
    studio->SetAvailable(true);
    green->SetAvailable(false);
    EXPECT_FALSE(Shown(gain));
    EXPECT_FALSE(Shown(Page->RightPanel()));
    EXPECT_TRUE(Shown(Page)); // the left panel keeps it

    studio->SetAvailable(false);
    EXPECT_FALSE(Shown(Page->LeftPanel()));
    EXPECT_FALSE(Shown(Page));
    // One change for the page appearing and one for it going. Moving from the right panel to the
    // left made none, because the left row was shown before the right one went.
    EXPECT_EQ(Parameters.PageChanges, 2);
}

TEST_F(Area, PageHeightFollowsTheFullerPanelAndItsScrollBarShowsBeyondTheArea)
{
    struct Case {
        int Left, Right, Height;
        bool LeftBar, RightBar;
    };
    // The height is 45 times the larger row count: 4 and 9 rows give 9 * 45 = 405. A bar appears
    // once a panel's rows pass the area's 428 pixels, but with ten rows on both sides the left
    // panel has the bar and the right one has none.
    for (const Case& c : {Case{4, 9, 405, false, false}, Case{4, 10, 450, false, true}, Case{10, 10, 450, true, false},
                          Case{3, 3, 135, false, false}}) {
        Page = new TPage(&Parameters);
        AddShownRows(Page->LeftPanel(), c.Left);
        AddShownRows(Page->RightPanel(), c.Right);
        // The page starts one row high, so the expected height can only come from ArrangePanels.
        Page->resize(438, 45);
        Page->ArrangePanels();

        EXPECT_EQ(Page->height(), c.Height) << c.Left << "/" << c.Right;
        EXPECT_EQ(Page->RightPanel()->geometry(), QRect(438 - 251, 0, 251, c.Height));
        EXPECT_EQ(Page->LeftPanel()->geometry(), QRect(0, 0, 164, c.Height));
        EXPECT_EQ(Shown(Page->LeftPanel()->ScrollBar()), c.LeftBar) << c.Left << "/" << c.Right;
        EXPECT_EQ(Shown(Page->RightPanel()->ScrollBar()), c.RightBar) << c.Left << "/" << c.Right;

        TGroupPanel* right = Page->RightPanel();
        // Rows give up the width of the bar, so their right end does not lie under it.
        const int barWidth = c.RightBar ? right->ScrollBar()->width() : 0;
        for (int n = 0; n < c.Right; ++n)
            EXPECT_EQ(right->Groups()[std::size_t(n)]->geometry(), QRect(0, n * 45, 251 - barWidth, 45));
        // Deleted within the loop, so the next page is not built beside this one in the same area.
        delete Page;
    }
    Page = nullptr;
}

TEST_F(Area, HiddenRowsTakeNoPlaceAndTheScrollBarMovesRowsByWholeRows)
{
    TGroupPanel* panel = Page->RightPanel();
    AddShownRows(panel, 12);
    // Eleven visible rows remain, and row 2 moves up into the place of row 1.
    dynamic_cast<PlainWidget*>(panel->Groups()[1]->Widgets()[0])->SetAvailable(false);
    Page->resize(438, 45);
    Page->ArrangePanels();

    EXPECT_EQ(panel->Groups()[0]->y(), 0);
    EXPECT_EQ(panel->Groups()[2]->y(), 45);
    // Eleven visible rows give a range of 0 to 10, so the last row can be brought to the top.
    EXPECT_EQ(panel->ScrollBar()->maximum(), 10);

    // A value of 3 shifts by 3 * 45 = 135, from 45 to -90. The later value 1 gives 45 - 45 = 0,
    // counted from the unscrolled place and not from the last one.
    panel->ScrollBar()->setValue(3);
    EXPECT_EQ(panel->Groups()[2]->y(), 45 - 3 * 45);
    panel->ScrollBar()->setValue(1);
    EXPECT_EQ(panel->Groups()[2]->y(), 0);
}

TEST_F(Area, ControlsArePlacedFromTheRightByKnobPosition)
{
    TGroupPanel* panel = Page->RightPanel();
    panel->resize(300, 45);
    const int R = 300, w = 50;
    struct Case {
        std::vector<int> Knobs;    // in the order of creation
        std::vector<int> Expected; // left of each, same order
    };
    // With R 300 and w 50, knob positions 2, 1 and 0 have the left edges 250, 200 and 150.
    // Position 3, 5 or 6 takes the right end: beside 0 alone it leaves 0 at 150, but beside 2 it
    // pushes that to 200. Position 4 by itself is not placed sideways and keeps its old x of 7.
    for (const Case& c : {Case{{2, 0, 1}, {R - w, R - 3 * w, R - 2 * w}},
                          Case{{3, 1, 0, 2}, {R - w, R - 3 * w, R - 4 * w, R - 2 * w}},
                          Case{{5}, {R - w}}, Case{{6, 0}, {R - w, R - 3 * w}}, Case{{4}, {7}},
                          // controls of one knob position stand side by side, the later to the right
                          Case{{2, 0, 1, 2}, {R - 2 * w, R - 4 * w, R - 3 * w, R - w}},
                          Case{{5, 2}, {R - w, R - 2 * w}}}) {
        TGroup* row = AddRow(panel);
        row->resize(R, 45);
        std::vector<TNSWidget*> widgets;
        for (int knob : c.Knobs) {
            widgets.push_back(new PlainWidget(row, knob));
            // An x that no placing gives, so a control left alone can be told apart. The y of 0
            // must still become 2, also for position 4.
            widgets.back()->move(7, 0);
        }
        row->ArrangeWidgets();
        for (std::size_t n = 0; n < widgets.size(); ++n) {
            EXPECT_EQ(widgets[n]->x(), c.Expected[n]) << "knob " << c.Knobs[n];
            EXPECT_EQ(widgets[n]->y(), 2);
            EXPECT_EQ(widgets[n]->height(), 43);
        }
        EXPECT_GE(row->Widgets().front()->FKnobPosition, row->Widgets().back()->FKnobPosition);
    }
}

TEST(StatusColumnRow, ControlsShareTheRowAndTheVisibleOnesStandFromTheRight)
{
    CountingColumn column;
    column.resize(210, 4455);
    auto* row = new TGroup(&column);
    row->resize(210, 45);
    auto* first = new PlainWidget(row, 2);
    auto* hidden = new PlainWidget(row, 1);
    auto* last = new PlainWidget(row, 0);
    // The hidden control still counts when the width is shared, 210 / 3 = 70, but takes no place:
    // the last control stands 140 from the right and not 210.
    hidden->hide();
    row->ArrangeWidgets();

    for (TNSWidget* widget : {first, hidden, last})
        EXPECT_EQ(widget->width(), 70);
    EXPECT_EQ(first->x(), 210 - 70);
    EXPECT_EQ(last->x(), 210 - 140);

    row->RecountWidgets();
    EXPECT_TRUE(!row->isHidden());
    // Appending and arranging did not notify the column; the one recount did.
    EXPECT_EQ(column.Recounts, 1);
    // Plain hide() does not recount, so both changes reach the column as a single recount.
    first->hide();
    last->hide();
    row->RecountWidgets();
    EXPECT_EQ(column.Recounts, 2);
}

TEST_F(Area, PageColourIsSevenEighthsRowColourAndFocusDarkensARowUntilItLeaves)
{
    Page->SetRowColor(ToQColor(RgbColor(213, 217, 219)));
    Page->SetPageColor(ToQColor(RgbColor(128, 128, 128)));
    // Red is (7 * 213 + 128) / 8 = 202.375 and becomes 202. Green is 205.875 and becomes 205, so
    // the fraction is cut and not rounded.
    const QColor blended = ToQColor(RgbColor(202, 205, 207));
    EXPECT_EQ(Page->Color(), blended);
    EXPECT_EQ(Page->LeftPanel()->Color(), blended);

    TGroup* first = AddRow(Page->RightPanel());
    TGroup* second = AddRow(Page->RightPanel());
    TGroup* fixed = AddRow(Page->LeftPanel());
    fixed->SetFixedColor(true);
    EXPECT_EQ(first->Color(), blended);

    first->SetFocused(true);
    // Focus takes 0x20 from red and 0x40 from green and leaves blue: 202, 205, 207 becomes 170,
    // 141, 207.
    EXPECT_EQ(first->Color(), ToQColor(RgbColor(202 - 0x20, 205 - 0x40, 207)));
    first->SetFocused(false);
    second->SetFocused(true);
    // A row with a fixed colour can be focused without darkening.
    fixed->SetFocused(true);
    EXPECT_EQ(first->Color(), blended);
    EXPECT_EQ(fixed->Color(), blended);

    // The second row is still focused. The new blend, 7 * 213 / 8 = 186 for red, must reach its
    // normal colour, and the darkened colour must follow from that and not from the old blend.
    Page->SetPageColor(ToQColor(RgbColor(0, 0, 0)));
    EXPECT_EQ(second->NormalColor(), ToQColor(RgbColor(186, 189, 191)));
    EXPECT_EQ(second->Color(), ToQColor(RgbColor(186 - 0x20, 189 - 0x40, 191)));
}

TEST_F(Area, TappingARowFocusesItAndTheFocusLeavesTheOtherRow)
{
    Parameters.show();
    TGroup* first = AddRow(Page->RightPanel());
    TGroup* second = AddRow(Page->RightPanel());
    for (TGroup* row : {first, second})
        (new PlainWidget(row, 2))->SetAvailable(true);
    // Qt sends focus events only within the active window, so without this the rows would not
    // learn of setFocus().
    QApplication::setActiveWindow(&Parameters);

    first->setFocus();
    EXPECT_TRUE(first->Focused());
    second->setFocus();
    EXPECT_FALSE(first->Focused());
    EXPECT_TRUE(second->Focused());
}

// A control that grew for a long text leaves the caption its widest word and breaks its text
// instead; with room enough it gets its whole width back. The caption keeps left of the controls.
TEST_F(Area, ALongTextLeavesTheCaptionRoom)
{
    TGroupPanel* panel = Page->LeftPanel();
    panel->resize(164, 45);
    TGroup* row = AddRow(panel);
    row->resize(164, 45);
    row->SetCaption("OS Version");
    auto* fact = new TNSSwitchWidget(row);
    row->AppendWidget(fact);
    fact->show();
    fact->SetValueText("Debian GNU/Linux 12 (bookworm)");
    // Read before arranging, which shrinks the control below the width its text asked for.
    const int wanted = fact->GrownWidth();
    row->ArrangeWidgets();
    EXPECT_LT(fact->width(), wanted);
    // QRect::right() is left + width - 1, so 163 means flush with the right edge.
    EXPECT_EQ(fact->geometry().right(), 164 - 1);
    EXPECT_GE(row->CaptionRect().width(), row->WidestWord());
    EXPECT_LT(row->CaptionRect().right(), fact->x());

    panel->resize(600, 45);
    row->resize(600, 45);
    row->ArrangeWidgets();
    EXPECT_EQ(fact->width(), wanted);
    EXPECT_LT(row->CaptionRect().right(), fact->x());
}

// Controls show their row through: its colour, also while it is focused, and its font made bold.
TEST_F(Area, ControlsPaintInTheirRowsColourAndBold)
{
    Page->SetRowColor(ToQColor(RgbColor(213, 217, 219)));
    TGroup* row = AddRow(Page->RightPanel());
    row->resize(250, 45);
    auto* control = new PlainWidget(row, 2);
    control->SetAvailable(true);
    row->ArrangeWidgets();
    // geometry() is in the row's coordinates, so the point also fits the image that grab() makes
    // of the row with its controls.
    const QPoint centre = control->geometry().center();
    EXPECT_EQ(row->grab().toImage().pixelColor(centre), row->Color());
    row->SetFocused(true);
    EXPECT_EQ(row->grab().toImage().pixelColor(centre), row->Color());
    // If the two colours were equal, the check above would prove nothing about focus.
    EXPECT_NE(row->Color(), row->NormalColor());

    EXPECT_TRUE(control->font().bold());
    EXPECT_EQ(control->font().pixelSize(), row->font().pixelSize());
    EXPECT_EQ(control->font().family(), row->font().family());
}
