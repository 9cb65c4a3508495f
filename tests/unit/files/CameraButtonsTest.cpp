/*
 * Checks the camera button panel and the camera group list, which share one host widget, together
 * with the binary stream that stores the groups. Tests start from a fresh pair, act on it through
 * setters, clicks or stream bytes, and read back states, positions, names and members. Both
 * widgets append to one sender list, so the order of reported clicks can be compared. Expected
 * streams are put together by hand from small record helpers; the same helpers produce the damaged
 * input for the reader.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "FakeDevice.h"
#include "files/uCameraButtons.h"
#include "model/uNSSystem.h"

#include <gtest/gtest.h>

namespace {

// Both ends are included, so Numbers(1, 99) holds 99 values. The counter is an int and is narrowed
// on the way in, so values must stay within 0 to 255; first greater than last gives an empty
// vector.
std::vector<std::uint8_t> Numbers(int first, int last)
{
    std::vector<std::uint8_t> numbers;
    for (int n = first; n <= last; ++n)
        numbers.push_back(static_cast<std::uint8_t>(n));
    return numbers;
}

// Keeps the list order, so comparing the result checks names, order and count in one go.
QStringList NamesOf(const TCamFiles& files)
{
    QStringList names;
    for (int i = 0; i < files.Count(); ++i)
        names << files.Get(i)->GroupName();
    return names;
}

// The point is in the widget's own coordinates. The click is sent to the widget passed in, even if
// a child covers that point.
void Tap(QWidget* widget, QPoint point)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, point);
}

// These are bits to be combined with |. Enabled and Shown are independent: a button can be visible
// and pressed while disabled.
constexpr std::uint8_t Enabled = TCamButtonPanel::StateEnabled;
constexpr std::uint8_t Down = TCamButtonPanel::StateDown;
constexpr std::uint8_t Shown = TCamButtonPanel::StateShown;

// "TPF0" 01, the records, 00.
QByteArray FileOf(const QByteArray& records)
{
    // The closing zero needs the count-and-character constructor: adding the literal "\0" would
    // append an empty string and leave the list without its end.
    return QByteArray("TPF0\x01", 5) + records + QByteArray(1, '\0');
}

// The name is preceded by 06 and a length byte, so it can have at most 255 bytes. The integers
// follow with their own type bytes, the member count first: 02 02 02 03 02 07 means two members, 3
// and 7.
QByteArray Record(const QByteArray& name, const QByteArray& integers)
{
    return "TPF0" + QByteArray(1, '\x06') + QByteArray(1, static_cast<char>(name.size())) + name + integers;
}

// Host comes first because the initializers below pass it on as parent. It is also destroyed last
// and deletes both widgets as its children, so the raw pointers must not be deleted here.
struct CameraButtonsTest : ::testing::Test {
    QWidget Host;
    TCamButtonPanel* Buttons = new TCamButtonPanel(&Host);
    TCamFiles* Files = new TCamFiles(&Host);
    // Clicked widgets in order of arrival: a button or tile, or the panel or list itself when its
    // free area was hit.
    std::vector<QWidget*> Senders;

    CameraButtonsTest()
    {
        Host.resize(640, 480);
        // Buttons lie on a 49 pixel grid: 490 / 49 = 10 and 147 / 49 = 3. The position and scroll
        // tests depend on these numbers.
        Buttons->setGeometry(0, 0, 490, 147); // ten columns, three rows
        Files->setGeometry(0, 200, 500, 80);
        Buttons->OnClick = [this](QWidget* sender) { Senders.push_back(sender); };
        Files->OnClick = [this](QWidget* sender) { Senders.push_back(sender); };
        // Children made before this call become visible with the host; one added later needs its
        // own show().
        Host.show();
    }

    // Sets buttons 1 to count without a gap and leaves the others in their creation state.
    void ShowButtons(int count, std::uint8_t flags = Enabled | Shown)
    {
        for (int n = 1; n <= count; ++n)
            Buttons->SetButtonState(n, flags);
    }
};

TEST_F(CameraButtonsTest, ButtonsFollowTheOnlineStateAndTheSelection)
{
    // Declared before the registry, so it exists when the registry is constructed and outlives it.
    VirtualPlatform platform;
    TAllSystems registry;
    for (int n : {3, 12, 40})
        registry.SystemByNumber(n)->SetOnline(true);
    registry.Selection().Add(registry.SystemByNumber(12));
    Buttons->SetButtonState(5, Enabled | Down | Shown); // a system that is not on line

    // Old states are overwritten, not merged: button 5 was preset as pressed and drops to 0, while
    // 12 gains Down from the selection.
    Buttons->FollowSystems(registry);

    EXPECT_EQ(Buttons->GetButtonState(3), Enabled | Shown);
    EXPECT_EQ(Buttons->GetButtonState(12), Enabled | Down | Shown);
    EXPECT_EQ(Buttons->GetButtonState(5), 0);
    EXPECT_EQ(Buttons->EnabledCount(), 3);
    // Hidden buttons leave no gap: the shown ones fill the first row in number order.
    EXPECT_EQ(Buttons->Button(3)->pos(), QPoint(0, 0));
    EXPECT_EQ(Buttons->Button(12)->pos(), QPoint(49, 0));
    EXPECT_EQ(Buttons->Button(40)->pos(), QPoint(98, 0));

    // Taking 3 off line frees the first cell, so 12 moves from x = 49 to x = 0.
    registry.SystemByNumber(3)->SetOnline(false);
    registry.Selection().Add(registry.SystemByNumber(40));
    Buttons->FollowSystems(registry);
    EXPECT_EQ(Buttons->GetButtonState(3), 0);
    EXPECT_EQ(Buttons->GetButtonState(40), Enabled | Down | Shown);
    EXPECT_EQ(Buttons->Button(12)->pos(), QPoint(0, 0));
}

TEST_F(CameraButtonsTest, ButtonStatesOutsideOneToNinetyNineAreIgnored)
{
    // 0 and 100 lie just outside the range at either end; writing them changes nothing and reading
    // them gives 0.
    Buttons->SetButtonState(0, Enabled | Shown);
    Buttons->SetButtonState(100, Enabled | Shown);
    EXPECT_EQ(Buttons->EnabledCount(), 0);
    EXPECT_EQ(Buttons->GetButtonState(100), 0);
    EXPECT_EQ(Buttons->GetButtonState(0), 0);
    Buttons->SetButtonState(9, Down | Shown);
    EXPECT_EQ(Buttons->GetButtonState(9), Down | Shown); // 6: shown, pressed, disabled
    EXPECT_EQ(Buttons->GetButtonState(1), Shown);        // the state at creation
}

TEST_F(CameraButtonsTest, TapsToggleEachButtonOrOneOfAGroup)
{
    ShowButtons(3);
    Buttons->Button(1)->click();
    Buttons->Button(2)->click();
    EXPECT_EQ(Buttons->GetButtonState(1) & Down, Down);
    EXPECT_EQ(Buttons->GetButtonState(2) & Down, Down);
    // Clicked() counts from 0 while button numbers count from 1: button 2 was tapped last, so 1,
    // and after button 3 it is 2.
    EXPECT_EQ(Buttons->Clicked(), 1);
    EXPECT_EQ(Senders, (std::vector<QWidget*>{Buttons->Button(1), Buttons->Button(2)}));

    // With grouping off the buttons exclude each other, so pressing 3 releases 1 and 2. The
    // default above lets them toggle independently.
    Buttons->SetGrouping(false);
    Buttons->Button(3)->click();
    EXPECT_EQ(Buttons->GetButtonState(1) & Down, 0);
    EXPECT_EQ(Buttons->GetButtonState(2) & Down, 0);
    Buttons->Button(3)->click(); // all may be up
    EXPECT_EQ(Buttons->GetButtonState(3) & Down, 0);

    Buttons->Button(50)->click(); // disabled: nothing
    EXPECT_EQ(Buttons->Clicked(), 2);
    Tap(Buttons, QPoint(400, 120)); // free area
    EXPECT_EQ(Senders.back(), Buttons);
}

TEST_F(CameraButtonsTest, RowsScrollOverTheShownButtons)
{
    ShowButtons(35);
    // 35 buttons need four rows and three fit. One step puts row 1 at the top, so button 11 takes
    // the origin and button 1 sits one cell above the visible area.
    Buttons->ScrollDown();
    ASSERT_EQ(Buttons->TopRow(), 1);
    EXPECT_EQ(Buttons->Button(11)->pos(), QPoint(0, 0));
    EXPECT_EQ(Buttons->Button(1)->pos().y(), -49);
    Buttons->ScrollUp();
    // The second call finds row 0 already on top and must not go negative.
    Buttons->ScrollUp();
    EXPECT_EQ(Buttons->TopRow(), 0);

    for (int n = 31; n <= 35; ++n)
        Buttons->SetButtonState(n, 0);
    // More calls than there are rows: the last two meet the limit of 30 / 10 = 3 and change
    // nothing.
    for (int i = 0; i < 5; ++i)
        Buttons->ScrollDown();
    EXPECT_EQ(Buttons->TopRow(), 3); // 30 enabled in 10 columns
}

TEST_F(CameraButtonsTest, ANewGroupListHoldsTheBuiltInGroupsOnly)
{
    EXPECT_EQ(NamesOf(*Files), (QStringList{"All available", "Cont. Search"}));
    EXPECT_EQ(Files->Get(0)->Members(), Numbers(1, 99));
    EXPECT_EQ(Files->Get(1)->Members(), Numbers(1, 99));
    EXPECT_EQ(Files->Selected(), -1);
    EXPECT_EQ(Files->Get(2), nullptr);
    // Built-in groups are not written, which leaves the file header and the end byte. The explicit
    // length 6 keeps the final zero, which a plain literal would lose.
    EXPECT_EQ(Files->SaveToStream(), QByteArray("TPF0\x01\x00", 6));
    // Adding compares names without regard to case, so this clashes with "All available" and
    // returns -1.
    EXPECT_EQ(Files->AddGroup("all available", {1}), -1);
    EXPECT_EQ(Files->Count(), 2);
}

TEST_F(CameraButtonsTest, TappingATileSelectsItAndTappingAgainDeselects)
{
    Files->AddGroup("Studio", {3, 7});
    Files->Select(0);
    Tap(Files->Get(2), QPoint(50, 20));
    EXPECT_EQ(Files->Selected(), 2);
    // State 0 is the pressed tile, 1 the released one. Selecting tile 2 has released tile 0.
    EXPECT_EQ(Files->Get(2)->State(), 0);
    EXPECT_EQ(Files->Get(0)->State(), 1);

    Tap(Files->Get(2), QPoint(50, 20));
    EXPECT_EQ(Files->Selected(), -1);
    EXPECT_EQ(Files->Get(2)->State(), 1);
    // The deselecting tap is reported too, whereas Select(0) from code is not.
    EXPECT_EQ(Senders, (std::vector<QWidget*>{Files->Get(2), Files->Get(2)}));

    Tap(Files->Get(1), QPoint(0, 20)); // a press on the outermost pixel does not toggle
    EXPECT_EQ(Files->Get(1)->State(), 1);
    // The edge press is still reported as a click although the state stays: two earlier taps and
    // this one.
    EXPECT_EQ(Senders.size(), 3u);
    Tap(Files, QPoint(450, 70)); // free area
    EXPECT_EQ(Senders.back(), Files);
}

TEST_F(CameraButtonsTest, ANonGroupedTileReleasedOutsideIsLeftInStateTwo)
{
    TSelectionPanel tile(&Host);
    // A child on the stack is destroyed before the fixture's Host and leaves its child list, so it
    // is not deleted twice.
    tile.SetGrouped(false);
    tile.setGeometry(0, 300, 60, 30);
    tile.show();
    int clicks = 0;
    tile.OnClick = [&](TSelectionPanel*) { ++clicks; };
    QTest::mousePress(&tile, Qt::LeftButton, {}, QPoint(30, 15));
    // x = 90 lies beyond the 60 pixel width, so the gesture ends outside the tile.
    QTest::mouseRelease(&tile, Qt::LeftButton, {}, QPoint(90, 15));
    EXPECT_EQ(tile.State(), 2);
    Tap(&tile, QPoint(30, 15));
    EXPECT_EQ(tile.State(), 1);
    EXPECT_EQ(clicks, 2);
}

TEST_F(CameraButtonsTest, GroupsAreWrittenInTheStoredLayout)
{
    Files->AddGroup("Studio", {3, 7});
    EXPECT_EQ(Files->SaveToStream(), FileOf(Record("Studio", QByteArray("\x02\x02\x02\x03\x02\x07", 6))));

    // Long names and large numbers take the wider forms, and read back.
    const QString longName(300, QChar('x'));
    TCameraGroup wide{longName, {1, 99}};
    const QByteArray bytes = WriteCameraGroups({wide});
    // The length field starts at 9, after the 5 byte file header and the 4 byte record signature.
    // 0C announces four length bytes, low byte first: 2C 01 00 00 is 300.
    EXPECT_EQ(bytes.mid(9, 5), QByteArray("\x0C\x2C\x01\x00\x00", 5));
    EXPECT_EQ(ReadCameraGroups(bytes).Groups, std::vector<TCameraGroup>{wide});
    // The reader takes every integer form; members keep their low byte.
    const QByteArray forms = Record("W", QByteArray("\x03\x02\x00\x04\x05\x00\x00\x00\x03\x07\x01", 11));
    const TCameraGroupsRead read = ReadCameraGroups(FileOf(forms));
    EXPECT_TRUE(read.Error.isEmpty());
    ASSERT_EQ(read.Groups.size(), 1u);
    EXPECT_EQ(read.Groups[0].Members, (std::vector<std::uint8_t>{5, 7}));
}

TEST_F(CameraButtonsTest, GroupsAreCreatedRenamedDeletedAndSurviveARestart)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("CameraGroups.dat");
    EXPECT_TRUE(Files->LoadFromFile(path)); // missing: nothing changes
    EXPECT_EQ(Files->Count(), 2);

    // AddGroup returns the new index; 0 and 1 belong to the built-in groups.
    EXPECT_EQ(Files->AddGroup("Studio", {3, 7}), 2);
    EXPECT_EQ(Files->AddGroup("Stage", {12}), 3);
    EXPECT_EQ(Files->AddGroup("Outside", {40, 41}), 4);
    EXPECT_TRUE(Files->Rename(3, "Arena"));
    // Group 2 is already "Studio", and the comparison ignores case.
    EXPECT_FALSE(Files->Rename(3, "STUDIO"));
    EXPECT_FALSE(Files->Rename(9, "Other"));
    // Later groups move down by one: "Arena" becomes 2 and "Outside" 3, so index 4 no longer
    // exists.
    EXPECT_TRUE(Files->Delete(2));
    EXPECT_FALSE(Files->Delete(4));
    ASSERT_TRUE(Files->SaveToFile(path));

    TCamFiles restarted;
    ASSERT_TRUE(restarted.LoadFromFile(path));
    EXPECT_EQ(NamesOf(restarted), (QStringList{"All available", "Cont. Search", "Arena", "Outside"}));
    EXPECT_EQ(restarted.Get(2)->Members(), std::vector<std::uint8_t>{12});
    EXPECT_EQ(restarted.Get(3)->Members(), (std::vector<std::uint8_t>{40, 41}));

    // A folder that does not exist cannot take the file; the caller hears of it.
    EXPECT_FALSE(Files->SaveToFile(QDir(folder.path()).filePath("missing/CameraGroups.dat")));
}

TEST_F(CameraButtonsTest, TheSelectedGroupFollowsADeletion)
{
    // The added groups have indices 2 to 4. Deleting below the selection shifts it from 3 to 2,
    // deleting the selected group clears it to -1, and deleting above leaves it at 3.
    const struct {
        std::int32_t selected;
        std::int32_t deleted;
        std::int32_t after;
    } cases[] = {{3, 2, 2}, {3, 3, -1}, {3, 4, 3}, {-1, 2, -1}};
    for (const auto& c : cases) {
        // A new list per case, so an earlier deletion cannot shift the indices.
        TCamFiles files;
        for (const char* name : {"Studio", "Stage", "Outside"})
            files.AddGroup(name, {3});
        files.Select(c.selected);
        ASSERT_TRUE(files.Delete(c.deleted));
        EXPECT_EQ(files.Selected(), c.after) << c.selected << " less " << c.deleted;
    }
}

TEST_F(CameraButtonsTest, FileEntriesNamedLikeTheBuiltInGroupsAreSkippedExactly)
{
    // Loading compares with case, unlike AddGroup: the first record is dropped together with its
    // member 5, the second is kept with member 6.
    Files->LoadFromStream(FileOf(Record("Cont. Search", "\x02\x01\x02\x05") + Record("cont. search", "\x02\x01\x02\x06")));
    EXPECT_EQ(NamesOf(*Files), (QStringList{"All available", "Cont. Search", "cont. search"}));
    EXPECT_EQ(Files->Get(2)->Members(), std::vector<std::uint8_t>{6});
}

TEST_F(CameraButtonsTest, ADamagedFileKeepsTheGroupsBeforeTheDamage)
{
    const QByteArray good = Record("Studio", QByteArray("\x02\x02\x02\x03\x02\x07", 6));
    const QByteArray second = Record("Stage", QByteArray("\x02\x01\x02\x0C", 4));
    // Chopping 3 bytes takes the end byte and the last member, so "Stage" is incomplete and
    // dropped. Chopping 1 takes just the end byte and keeps both groups, yet still counts as
    // damage. FF in the one-byte form is -1; FF FF FF 7F is 2147483647 members with a single one
    // present.
    const struct {
        const char* what;
        QByteArray data;
        QStringList operatorGroups;
    } cases[] = {
        {"ends inside the second record", FileOf(good + second).chopped(3), {"Studio"}},
        {"no list end", FileOf(good + second).chopped(1), {"Studio", "Stage"}},
        {"unknown integer type", FileOf(good + Record("Stage", QByteArray("\x09\x01", 2))), {"Studio"}},
        {"negative member count", FileOf(good + Record("Stage", QByteArray("\x02\xFF", 2))), {"Studio"}},
        {"bad record signature", FileOf(good + "TPFX" + second.mid(4)), {"Studio"}},
        {"bad file signature", "XPF0" + FileOf(good).mid(4), {}},
        {"huge member count", FileOf(good + Record("Stage", QByteArray("\x04\xFF\xFF\xFF\x7F\x02\x01", 7))), {"Studio"}},
    };
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("CameraGroups.dat");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.data);
        // Closing flushes the bytes to disk before LoadFromFile reads them.
        file.close();
        // The stream reader returns an error text for damage, while LoadFromFile still answers
        // true and keeps what was readable. The list is reused between cases, so the names also
        // show that a load replaces the earlier groups.
        EXPECT_FALSE(Files->LoadFromStream(c.data).isEmpty());
        EXPECT_TRUE(Files->LoadFromFile(path));
        EXPECT_EQ(NamesOf(*Files), QStringList({"All available", "Cont. Search"}) + c.operatorGroups);
        EXPECT_TRUE(QFile::exists(path)); // left in place until the next save replaces it
    }
}

} // namespace
