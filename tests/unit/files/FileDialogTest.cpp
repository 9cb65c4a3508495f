/*
 * Operates the file dialog with taps, double clicks and typed names on stick folders in a
 * temporary directory, then checks its result, folder, list and messages and what is left on disk.
 * A test either calls the blocking save and load functions, with the whole interaction inside a
 * modal script, or shows the dialog through Open() and acts on it directly. A script has to exist
 * before the tap that opens a question or the keyboard, because that tap returns only when the
 * nested dialog has closed. The starting folder travels through the scene file directory in the
 * settings, which the dialog updates as the operator moves about.
 */
#include "files/FFileDialog.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

#include <memory>
#include <utility>
#include <vector>

#include "FileDialogFixture.h"
#include "controls/uSelectionPanels.h"
#include "common/uSkins.h"

namespace {

using TItems = std::vector<std::pair<QString, int>>;

// %1 takes the name as typed, without an added extension. Refused folder names and new names for a
// rename produce the same text.
const QString IllegalName = QStringLiteral("Illegal filename \"%1\"! Please select a valid name.");

// The helpers work on the dialog opened last and find its widgets by object name, so renaming a
// widget in the dialog breaks them.
struct FileDialogTest : StickFixture {
    // Destroyed after TearDown has restored the global paths, but before the base class removes
    // the temporary folder.
    std::unique_ptr<TF_FileDialog> Dialog;

    // The dialog opened in folder (the scene file folder of the settings; none when empty).
    TF_FileDialog& Open(int mode, const std::string& folder, bool listAll = true)
    {
        // The dialog has no folder parameter, so the setting must be in place before it is
        // constructed. A refused folder fails the test here instead of showing up later as a wrong
        // list.
        if (!folder.empty()) {
            EXPECT_TRUE(SetSceneFileDirectory(folder));
        }
        // The new dialog is built before the assignment destroys the old one. References returned
        // by an earlier Open() are invalid from then on.
        Dialog = std::make_unique<TF_FileDialog>(mode, ".tsf", listAll);
        // show() returns at once, unlike exec(), so the test can go on to operate the dialog.
        Dialog->show();
        return *Dialog;
    }
    // Gives null for an unknown name, and callers use the result unchecked.
    QLineEdit* Edit(const char* name) const { return Dialog->findChild<QLineEdit*>(name); }
    QString Text(const char* edit) const { return Edit(edit)->text(); }
    QTreeWidget* Files() const { return Dialog->findChild<QTreeWidget*>("LV_Files"); }
    // Pairs of caption and image kind in display order, so one comparison covers sorting,
    // filtering and icons.
    TItems Items() const
    {
        TItems items;
        for (int i = 0; i < Files()->topLevelItemCount(); ++i)
            items.emplace_back(Files()->topLevelItem(i)->text(0), Files()->topLevelItem(i)->data(0, Qt::UserRole).toInt());
        return items;
    }
    // Null when no row has exactly this caption; the deletion test relies on that to see that a
    // row is gone.
    QTreeWidgetItem* Item(const QString& caption) const
    {
        const auto found = Files()->findItems(caption, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.front();
    }
    QPoint ItemPoint(const QString& caption) const
    {
        // An unknown caption fails the test and yields the point (0, 0), so the caller carries on
        // without dereferencing null.
        QTreeWidgetItem* item = Item(caption);
        EXPECT_NE(item, nullptr) << caption.toStdString();
        return item ? Files()->visualItemRect(item).center() : QPoint();
    }
    // visualItemRect() is relative to the viewport, so the click must go there and not to the tree
    // widget, whose origin differs by header and frame.
    void Select(const QString& caption) const { QTest::mouseClick(Files()->viewport(), Qt::LeftButton, {}, ItemPoint(caption)); }
    // A widget's double click arrives after the click before it.
    void DoubleClick(const QString& caption) const
    {
        // Taken once, so both events hit the same spot even if the first click changes the view.
        const QPoint point = ItemPoint(caption);
        QTest::mouseClick(Files()->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(Files()->viewport(), Qt::LeftButton, {}, point);
    }
    // Types name into the name field and taps OK.
    void SaveAs(const QString& name) const
    {
        // Replaces the whole text. If the name is refused or the file exists, the tap below opens
        // a modal notification and does not return until a script has answered it.
        Edit("E_Name")->setText(name);
        Tap(Dialog.get(), "But_Ok");
    }
};

// --- choosing a file ---

TEST_F(FileDialogTest, SavesOnAStickChosenFromTheDrivePopup)
{
    // Nothing runs yet: the step waits on a zero timer, which fires in the event loop that
    // SaveFileDialog starts further down. No directory has been set, so the dialog begins without
    // a folder and OK is disabled until a stick is chosen.
    TModalScript script({{"F_FileDialog", [](QWidget* dialog) {
                              EXPECT_EQ(dialog->findChild<QLineEdit*>("E_Folder")->text(), "No folder selected");
                              EXPECT_FALSE(dialog->findChild<TNewTranBtn*>("But_Ok")->isEnabled());
                              Tap(dialog, "But_Browse");
                              auto* drives = dialog->findChild<QListWidget*>("LV_Drives");
                              ASSERT_TRUE(drives->isVisible());
                              ASSERT_EQ(drives->count(), 2);
                              EXPECT_EQ(drives->item(0)->text(), "USB Storage #1");
                              EXPECT_EQ(drives->item(1)->text(), "USB Storage #2");
                              // A single click on a drive opens it and closes the popup.
                              QTest::mouseClick(drives->viewport(), Qt::LeftButton, {}, drives->visualItemRect(drives->item(1)).center());
                              EXPECT_FALSE(drives->isVisible());
                              dialog->findChild<QLineEdit*>("E_Comment")->setText("Studio B");
                              Tap(dialog, "But_Ok");
                          }}});
    // The directory part is discarded: the result combines the chosen stick with "take.2" and the
    // extension.
    std::string fileName = "/elsewhere/take.2.tsf";
    std::string comment;
    ASSERT_EQ(SaveFileDialog(fileName, comment, "CX-86", ".tsf"), FileDialogOk);
    // The name keeps its inner dot; the stick's folder is remembered for the next dialog.
    EXPECT_EQ(fileName, FolderPath("stick2") + "take.2.tsf");
    EXPECT_EQ(comment, "Studio B");
    EXPECT_EQ(GetSceneFileDirectory(), FolderPath("stick2"));
}

TEST_F(FileDialogTest, CancelAnswersTwo)
{
    // Set up first, since LoadFileDialog blocks until this step taps Cancel.
    TModalScript script({{"F_FileDialog", [](QWidget* dialog) { Tap(dialog, "But_Cancel"); }}});
    std::string fileName = "take";
    EXPECT_EQ(LoadFileDialog(fileName, true, ".tsf"), FileDialogCancel);
}

TEST_F(FileDialogTest, DrivePopupListsOnlyReadySticks)
{
    struct TCase {
        std::vector<std::string> roots;
        std::string programFolder;
        QStringList items;
        std::string openedByFirst;
    };
    // "absent" is never created, so it does not count as ready. Numbering covers just the listed
    // sticks: with "absent" in the middle, stick2 is #2 and not #3, and when the program runs from
    // stick1, stick2 becomes #1.
    const std::vector<TCase> cases = {
        {{"absent"}, "program", {"No external USB Storage found!"}, "stick1"}, // nothing to open
        {{"stick1", "absent", "stick2"}, "program", {"USB Storage #1", "USB Storage #2"}, "stick1"},
        {{"stick1", "stick2"}, "stick1", {"USB Storage #1"}, "stick2"}, // the program's own drive is no stick
    };
    for (const TCase& c : cases) {
        // The paths are global, so each case sets both the roots and the program folder before
        // opening; TearDown restores them.
        Paths().DriveRoots.clear();
        for (const std::string& root : c.roots)
            Paths().DriveRoots.push_back(Path(root));
        Paths().ProgramFolder = Path(c.programFolder);
        TF_FileDialog& dialog = Open(FileDialogSave, Path("stick1"));
        Tap(&dialog, "But_Browse");
        auto* drives = dialog.findChild<QListWidget*>("LV_Drives");
        QStringList items;
        for (int i = 0; i < drives->count(); ++i)
            items << drives->item(i)->text();
        EXPECT_EQ(items, c.items);
        // Item 0 exists even without a stick, because the popup then holds the message line.
        // Tapping that line closes the popup and leaves the folder at stick1.
        QTest::mouseClick(drives->viewport(), Qt::LeftButton, {}, drives->visualItemRect(drives->item(0)).center());
        EXPECT_FALSE(drives->isVisible());
        EXPECT_EQ(dialog.Folder(), FolderPath(c.openedByFirst));
    }
}

TEST_F(FileDialogTest, SavingOverAFileAsksByItsKind)
{
    struct TCase {
        bool selective;
        const char* answer;
        QString question;
        bool accepted;
    };
    const QString shortQuestion = "File \"take\" already exists. Overwrite file?";
    const QString originalQuestion = "ORIGINAL file \"take\" already exists. Overwrite file may result in loss of information! Continue?";
    const std::vector<TCase> cases = {
        {true, "But_Ok", shortQuestion, true},
        {true, "But_Cancel", shortQuestion, false},
        {false, "But_Ok", originalQuestion, true},
        {false, "But_Cancel", originalQuestion, false},
    };
    for (const TCase& c : cases) {
        // Rewritten for each case because the question depends on the kind stored in the file: a
        // selective file gets the short text, a complete one the warning about loss of
        // information.
        WriteSceneFile("stick1/take.tsf", c.selective);
        Open(FileDialogSave, Path("stick1"));
        TModalScript script({Answer(c.answer)});
        SaveAs("take");
        EXPECT_EQ(script.Notifications(), QStringList{c.question});
        // Declining the question keeps the dialog open, and Result() still has the cancel value it
        // holds until a name is accepted.
        EXPECT_EQ(Dialog->Result(), c.accepted ? FileDialogOk : FileDialogCancel);
        EXPECT_EQ(Dialog->isVisible(), !c.accepted);
    }
}

TEST_F(FileDialogTest, IllegalNamesKeepTheDialogOpen)
{
    struct TCase {
        int mode;
        QString name;
    };
    // A folder whose name ends in the extension: typing "Scenes" leads to Scenes.tsf, which exists
    // but is no file, so both loading and saving must refuse it.
    MakeFolder("stick1/Scenes.tsf");
    // Makes the target of "../stick1/take" real, so that entry is refused for its path and not
    // because the file is missing.
    WriteSceneFile("stick1/take.tsf", false);
    // A link could lead off the stick.
    ASSERT_TRUE(QFile::link(QString::fromStdString(Path("stick1/take.tsf")), QString::fromStdString(Path("stick1/linked.tsf"))));
    // "missing" appears for loading alone, since saving may create a new file. The names with
    // separators would leave the folder shown in the dialog.
    const std::vector<TCase> cases = {
        {FileDialogSave, "a:b"},
        {FileDialogSave, ".."},
        {FileDialogSave, "."},
        {FileDialogSave, "a/b"},
        {FileDialogSave, "a\\b"},
        {FileDialogSave, ""},
        {FileDialogSave, "x?"},
        {FileDialogSave, "tab\there"},
        {FileDialogSave, ".tsf"},
        {FileDialogSave, "Scenes"},
        {FileDialogLoad, "missing"},
        {FileDialogLoad, "Scenes"},
        {FileDialogLoad, "../stick1/take"},
        {FileDialogLoad, "linked"},
        {FileDialogSave, "linked"},
    };
    for (const TCase& c : cases) {
        Open(c.mode, Path("stick1"));
        // Exactly one notification is expected per name; the script fails if none opens.
        TModalScript script({Answer("But_Ok")});
        SaveAs(c.name);
        EXPECT_EQ(script.Notifications(), QStringList{IllegalName.arg(c.name)}) << c.name.toStdString();
        EXPECT_TRUE(Dialog->isVisible());
        EXPECT_EQ(Dialog->Result(), FileDialogCancel);
    }
    // Counter-check: the same file is accepted under its plain name, without any question.
    Open(FileDialogLoad, Path("stick1"));
    SaveAs("take");
    EXPECT_EQ(Dialog->Result(), FileDialogOk);
    EXPECT_EQ(Dialog->FileName(), FolderPath("stick1") + "take.tsf");
}

TEST_F(FileDialogTest, NamesAcceptableForTheFileSystem)
{
    // Dots are fine as long as the name is not just "." or "..", so "...a" passes. The last entry
    // is UTF-8 for a letter outside ASCII, hence fromUtf8().
    for (const char* name : {"take", "take 2", "a.b", "...a", "Kamera \xC3\xBC"})
        EXPECT_TRUE(IsAcceptableName(QString::fromUtf8(name))) << name;
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "a:b", "a*", "a?", "a\"b", "a<b", "a>b", "a|b", "a\nb"})
        EXPECT_FALSE(IsAcceptableName(QString::fromUtf8(name))) << name;
    // Built from a QChar because a C string in the table above would end at the zero and test just
    // "a".
    EXPECT_FALSE(IsAcceptableName(QString("a") + QChar(0) + "b"));
}

// A stick pulled out after the folder was chosen: the save is refused and its mount point is not
// made again on the panel's own disk. A folder deleted on a stick that is still there is made again.
TEST_F(FileDialogTest, SavingIntoAVanishedFolder)
{
    struct TCase {
        const char* removed;
        bool accepted;
    };
    // The first case removes the folder but leaves the stick root, so the folder is made again and
    // the save accepted. The second removes the root itself, as when the stick is gone.
    for (const TCase c : {TCase{"stick1/Scenes", true}, TCase{"stick1", false}}) {
        MakeFolder("stick1/Scenes");
        Open(FileDialogSave, Path("stick1/Scenes"));
        // Must come after Open(), so that the dialog still holds a folder that has vanished from
        // disk.
        ASSERT_TRUE(QDir(QString::fromStdString(Path(c.removed))).removeRecursively());
        // An empty script arms no timer and its destructor finds no step left, so it stands for
        // "no dialog expected".
        TModalScript script(c.accepted ? std::deque<TModalScript::TStep>{} : std::deque{Answer("But_Ok")});
        SaveAs("take");
        EXPECT_EQ(Dialog->Result(), c.accepted ? FileDialogOk : FileDialogCancel) << c.removed;
        // Looks at the disk as well as the result: a refused save must not have created the path
        // on its way.
        EXPECT_EQ(Exists("stick1/Scenes"), c.accepted) << c.removed;
        if (!c.accepted) {
            EXPECT_EQ(script.Notifications(), QStringList{QString("Folder \"%1\" is not available! Please select another folder.")
                                                              .arg(QString::fromStdString(FolderPath("stick1/Scenes")))});
        }
        // Brings the stick root back after the second case; mkpath leaves an existing folder as it
        // is.
        MakeFolder("stick1");
    }
}

// --- the list ---

TEST_F(FileDialogTest, ListsFoldersAndFilesOfTheExtension)
{
    WriteSceneFile("stick1/complete.tsf", false);
    WriteSceneFile("stick1/selective.tsf", true);
    WriteSceneFile("stick1/a.b.tsf", false);
    // Entries from here on must stay out of the list, apart from Sub.dir: another extension, the
    // extension in capitals, a hidden folder, a folder one level deeper, and links to a folder and
    // to a file.
    WriteSceneFile("stick1/other.fsf", false);
    WriteSceneFile("stick1/UPPER.TSF", false);
    MakeFolder("stick1/Sub.dir");
    MakeFolder("stick1/.hidden");
    MakeFolder("stick1/Sub.dir/deeper");
    ASSERT_TRUE(QFile::link(QString::fromStdString(Path("stick2")), QString::fromStdString(Path("stick1/link"))));
    ASSERT_TRUE(QFile::link(QString::fromStdString(Path("stick1/complete.tsf")), QString::fromStdString(Path("stick1/linked.tsf"))));

    struct TCase {
        bool listAll;
        TItems items;
    };
    // Folders come first, then files by name. Files lose just the final extension, so a.b.tsf
    // shows as "a.b", while a folder keeps its full name. Without listAll the selective file is
    // left out.
    const std::vector<TCase> cases = {
        {false, {{"Sub.dir", ImageFolder}, {"a.b", ImageCompleteFile}, {"complete", ImageCompleteFile}}},
        {true, {{"Sub.dir", ImageFolder}, {"a.b", ImageCompleteFile}, {"complete", ImageCompleteFile}, {"selective", ImageSelectiveFile}}},
    };
    for (const TCase& c : cases) {
        Open(FileDialogLoad, Path("stick1"), c.listAll);
        EXPECT_EQ(Items(), c.items) << c.listAll;
        // No row is preselected, so nothing can be loaded or deleted before the operator picks an
        // entry.
        EXPECT_EQ(Files()->currentItem(), nullptr);
    }
}

TEST_F(FileDialogTest, SelectingAFileShowsItsHeaderAndDoubleClickLoadsIt)
{
    WriteSceneFile("stick1/take.tsf", false, "Studio A", "CX-86");
    MakeFolder("stick1/Scenes");
    Open(FileDialogLoad, Path("stick1"));
    // Row 1, because the folder "Scenes" sorts ahead of the file. Column 1 holds the date and
    // column 2 the comment.
    EXPECT_EQ(Files()->topLevelItem(1)->text(2), "Studio A");

    Select("take");
    EXPECT_EQ(Text("E_Name"), "take");
    EXPECT_EQ(Text("E_Comment"), "Studio A");
    EXPECT_EQ(Text("E_CamType"), "CX-86");
    // The date comes from a header created during the test, so it is compared with the list column
    // and not with a fixed text.
    EXPECT_FALSE(Text("E_Date").isEmpty());
    EXPECT_EQ(Text("E_Date"), Files()->topLevelItem(1)->text(1));
    Select("Scenes"); // a folder empties the fields
    EXPECT_EQ(Text("E_Name"), "");
    EXPECT_EQ(Text("E_Comment"), "");
    EXPECT_EQ(Text("E_Date"), "");

    // Loads without a tap on OK: the double click both accepts the file and closes the dialog.
    DoubleClick("take");
    EXPECT_EQ(Dialog->Result(), FileDialogOk);
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_EQ(Dialog->FileName(), FolderPath("stick1") + "take.tsf");
}

TEST_F(FileDialogTest, NavigationStaysOnTheDrives)
{
    MakeFolder("stick1/Scenes/Studio");
    MakeFolder("outside");
    Open(FileDialogSave, Path("stick1"));
    DoubleClick("Scenes");
    EXPECT_EQ(Dialog->Folder(), FolderPath("stick1/Scenes"));
    EXPECT_EQ(Text("E_Folder").toStdString(), FolderPath("stick1/Scenes"));
    // Moving into a folder already updates the setting, before any file is accepted.
    EXPECT_EQ(GetSceneFileDirectory(), FolderPath("stick1/Scenes"));
    Dialog->But_BackClick();
    EXPECT_EQ(Dialog->Folder(), FolderPath("stick1"));
    Dialog->But_BackClick(); // the stick's root is the top
    EXPECT_EQ(Dialog->Folder(), FolderPath("stick1"));

    struct TCase {
        std::string typed;
        std::string opened;
    };
    // The cases run in order on one dialog, so the refused ones are expected to stay in the folder
    // opened by the second. The path with three ".." starts on the stick but ends in "outside",
    // which exists, so comparing the beginning of the typed text would not be enough.
    const std::vector<TCase> cases = {
        {Path("stick2"), FolderPath("stick2")},
        {Path("stick1/Scenes/Studio"), FolderPath("stick1/Scenes/Studio")},
        {Path("outside"), FolderPath("stick1/Scenes/Studio")},
        {Path("stick1/Scenes/Studio/../../../outside"), FolderPath("stick1/Scenes/Studio")},
        {"/", FolderPath("stick1/Scenes/Studio")},
    };
    for (const TCase& c : cases) {
        Edit("E_Folder")->setText(QString::fromStdString(c.typed));
        // setText() does not trigger the field's exit handling, so the handler is called directly.
        Dialog->E_FolderExit();
        EXPECT_EQ(Dialog->Folder(), c.opened) << c.typed;
        // After a refusal the field goes back to the folder that is really open.
        EXPECT_EQ(Text("E_Folder").toStdString(), c.opened) << c.typed;
    }
}

TEST_F(FileDialogTest, ATapOnTheFolderChoosesAnotherOneInTheFolderBrowser)
{
    QDir().mkpath(QString::fromStdString(Path("stick2/Shows")));
    Open(FileDialogLoad, Path("stick1"));
    const QString chosen = QString::fromStdString(Path("stick2/Shows"));
    // The folder is set through the browser's panel rather than by clicks in its tree. The path is
    // captured by value, so the step does not depend on the local variable.
    TModalScript script({{"F_BrowseFolder", [chosen](QWidget* d) {
                              d->findChild<TFoldersPanel*>()->OpenPath(chosen);
                              Tap(d, "But_Ok");
                          }}});
    // Without a position the click lands in the middle of the field. It returns after the browser
    // has closed, so the new folder can be checked at once.
    QTest::mouseClick(Edit("E_Folder"), Qt::LeftButton);
    EXPECT_EQ(Dialog->Folder(), FolderPath("stick2/Shows"));
}

// --- changing the folder ---

TEST_F(FileDialogTest, CreatesAFolderNamedOnTheKeyboard)
{
    // A plain file without extension that occupies the name, which makes creating a folder "taken"
    // fail in the file system although the name itself is legal.
    WriteSceneFile("stick1/taken", false);
    struct TCase {
        QString name;
        QString refusal; // empty: created and opened
    };
    const std::vector<TCase> cases = {
        {"New.Dir", ""},
        {"a/b", IllegalName.arg("a/b")},
        {"..", IllegalName.arg("..")},
        {"taken", QString("Could not create folder \"%1\"!").arg(QString::fromStdString(Path("stick1/taken")))},
    };
    for (const TCase& c : cases) {
        Open(FileDialogSave, Path("stick1"));
        std::deque<TModalScript::TStep> steps = {Keyboard(c.name)};
        // A refusal opens a second modal dialog after the keyboard, and the script needs a step
        // for it; a successful creation opens none.
        if (!c.refusal.isEmpty())
            steps.push_back(Answer("But_Ok"));
        TModalScript script(steps);
        Tap(Dialog.get(), "But_CreateFolder");
        EXPECT_EQ(script.Notifications(), c.refusal.isEmpty() ? QStringList() : QStringList{c.refusal});
        // Success also enters the new folder, while a refusal stays where it was.
        EXPECT_EQ(Dialog->Folder(), c.refusal.isEmpty() ? FolderPath("stick1/New.Dir") : FolderPath("stick1"));
    }
    // "a/b" must be refused before anything is made, not after creating its first part.
    EXPECT_FALSE(Exists("stick1/a"));
}

TEST_F(FileDialogTest, DeletesAfterTheQuestion)
{
    struct TCase {
        const char* caption;
        const char* path;
        const char* question;
        const char* answer;
        bool deleted;
    };
    // The caption is what the list shows, whereas the question quotes the full path including the
    // extension. Folders get a longer text that mentions their contents.
    const std::vector<TCase> cases = {
        {"Old.Scenes", "stick1/Old.Scenes", "Are you sure you want to delete folder \"%1\" and all its contents?", "But_Ok", true},
        {"Old.Scenes", "stick1/Old.Scenes", "Are you sure you want to delete folder \"%1\" and all its contents?", "But_Cancel", false},
        {"take", "stick1/take.tsf", "Are you sure you want to delete \"%1\"?", "But_Ok", true},
        {"take", "stick1/take.tsf", "Are you sure you want to delete \"%1\"?", "But_Cancel", false},
    };
    for (const TCase& c : cases) {
        // Set up again for each case, since the one before may have deleted the entry, and before
        // Open(), which fills the list.
        MakeFolder("stick1/Old.Scenes/inner");
        WriteSceneFile("stick1/Old.Scenes/inner/x.tsf", false);
        WriteSceneFile("stick1/take.tsf", false);
        Open(FileDialogSave, Path("stick1"));
        Select(c.caption);
        TModalScript script({Answer(c.answer)});
        Tap(Dialog.get(), "But_Delete");
        EXPECT_EQ(script.Notifications(), QStringList{QString(c.question).arg(QString::fromStdString(Path(c.path)))});
        EXPECT_EQ(Exists(c.path), !c.deleted) << c.path << " " << c.answer;
        // The row goes away together with the entry and stays when the question is declined.
        EXPECT_EQ(Item(c.caption) == nullptr, c.deleted);
    }
}

TEST_F(FileDialogTest, RenamesAfterAskingAboutAFileInTheWay)
{
    struct TCase {
        QString newName;
        std::vector<const char*> answers; // to the overwrite question and any refusal
        QStringList notifications;
        bool renamed;
    };
    const QString overwrite = "ORIGINAL file \"%1\" already exists. Do you want to overwrite this file with the renamed file?";
    const std::vector<TCase> cases = {
        {"fresh", {}, {}, true},
        {"other", {"But_Ok"}, {overwrite.arg("other")}, true},
        {"other", {"But_Cancel"}, {overwrite.arg("other")}, false},
        {"take", {}, {}, false}, // its own name: nothing happens
        {"a:b", {"But_Ok"}, {IllegalName.arg("a:b")}, false},
    };
    for (const TCase& c : cases) {
        // The different comments mark the contents, so that after an overwrite it can be told
        // which file survived.
        WriteSceneFile("stick1/take.tsf", false, "mine");
        WriteSceneFile("stick1/other.tsf", true, "theirs");
        // The first case leaves this file behind; without the removal it would still be there in
        // the later cases.
        QFile::remove(QString::fromStdString(Path("stick1/fresh.tsf")));
        Open(FileDialogSave, Path("stick1"));
        Select("take");
        // Holding c by reference works because the step runs inside the rename tap of the same
        // turn. The keyboard starts with the caption, without extension, and shows this heading
        // for files too.
        std::deque<TModalScript::TStep> steps = {{"F_KeyBoard", [&c](QWidget* keyboard) {
                                                      EXPECT_EQ(keyboard->findChild<QLabel*>("Header")->text(), "Enter new folder name");
                                                      EXPECT_EQ(keyboard->findChild<QLineEdit*>("E_GroupName")->text(), "take");
                                                      keyboard->findChild<QLineEdit*>("E_GroupName")->setText(c.newName);
                                                      Tap(keyboard, "But_Ok");
                                                  }}};
        // Steps are used up in order, so these follow the keyboard. An answer nobody asks for
        // makes the script's destructor fail the test.
        for (const char* answer : c.answers)
            steps.push_back(Answer(answer));
        TModalScript script(steps);
        Tap(Dialog.get(), "But_Rename");
        EXPECT_EQ(script.Notifications(), c.notifications) << c.newName.toStdString();
        const std::string renamed = "stick1/" + c.newName.toStdString() + ".tsf";
        EXPECT_EQ(Exists("stick1/take.tsf"), !c.renamed || c.newName == "take") << c.newName.toStdString();
        if (c.renamed) {
            // Reads the header back from the new path: "mine" proves that the renamed file
            // replaced the other one, not merely that some file has this name.
            TBuffer header;
            ASSERT_TRUE(ReadSceneFileBlock(Path(renamed), TagHeader, header));
            EXPECT_EQ(TSceneFileHeader::FromBytes(header).Comment(), "mine");
            EXPECT_EQ(Text("E_Name"), c.newName);
        }
    }
}

TEST_F(FileDialogTest, RefusalsOfTheFileSystemAreReported)
{
    MakeFolder("stick1/Scenes/full");
    MakeFolder("stick1/Takes");
    WriteSceneFile("stick1/gone.tsf", false);
    Open(FileDialogSave, Path("stick1"));

    // A folder does not give way to a renamed one.
    Select("Takes");
    {
        // One answer for the overwrite question and one for the refusal after it. The inner block
        // ends the script here, so unused steps are reported before the next part begins.
        TModalScript script({Keyboard("Scenes"), Answer("But_Ok"), Answer("But_Ok")});
        Tap(Dialog.get(), "But_Rename");
        EXPECT_EQ(script.Notifications().size(), 2);
        EXPECT_EQ(script.Notifications().value(1), QString("Could not delete \"%1\"!").arg(QString::fromStdString(Path("stick1/Scenes"))));
    }
    // Agreeing to overwrite must cost neither folder: the target keeps its contents and the source
    // its old name.
    EXPECT_TRUE(Exists("stick1/Scenes/full"));
    EXPECT_TRUE(Exists("stick1/Takes"));

    // A file deleted behind the list's back cannot be deleted or renamed.
    Select("gone");
    // Removed after the selection, so the list still shows a row for a file that no longer exists.
    QFile::remove(QString::fromStdString(Path("stick1/gone.tsf")));
    {
        TModalScript script({Answer("But_Ok"), Answer("But_Ok")});
        Tap(Dialog.get(), "But_Delete");
        // Entry 0 is the question and entry 1 the refusal; value() gives an empty string instead
        // of failing when the second is missing.
        EXPECT_EQ(script.Notifications().value(1),
                  QString("Could not delete \"%1\"!").arg(QString::fromStdString(Path("stick1/gone.tsf"))));
    }
    // The dialog is still open from the first half, so the file is written again and the list
    // refilled by hand before it can be selected.
    WriteSceneFile("stick1/gone.tsf", false);
    Dialog->ListFiles();
    Select("gone");
    QFile::remove(QString::fromStdString(Path("stick1/gone.tsf")));
    {
        // "back" does not exist, so no overwrite question comes and the refusal is the single
        // notification. It quotes captions, not paths.
        TModalScript script({Keyboard("back"), Answer("But_Ok")});
        Tap(Dialog.get(), "But_Rename");
        EXPECT_EQ(script.Notifications(), QStringList{"Could not rename \"gone\" to \"back\"!"});
    }
}

// Which field has the focus, and the keyboard heading and target field that should follow from it.
struct TKeyboardCase {
    bool commentFocused;
    const char* prompt;
    const char* field;
};

// Joins the dialog helpers with gtest's parameter support, so the test body runs once per case.
class FileDialogKeyboardTest : public FileDialogTest, public ::testing::WithParamInterface<TKeyboardCase> {};

TEST_P(FileDialogKeyboardTest, KeyboardFillsTheFocusedField)
{
    const TKeyboardCase c = GetParam();
    Open(FileDialogSave, Path("stick1"));
    // Focus takes effect in an active window alone, and activation is asynchronous. Without the
    // wait, setFocus() below might not count yet and the keyboard could fill the wrong field.
    Dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Dialog.get()));
    Edit(c.commentFocused ? "E_Comment" : "E_Name")->setFocus();
    // A known old text shows that the keyboard starts with the content of the focused field and
    // that its answer replaces that content.
    Edit(c.field)->setText("old");
    TModalScript script({{"F_KeyBoard", [&c](QWidget* keyboard) {
                              EXPECT_EQ(keyboard->findChild<QLabel*>("Header")->text(), c.prompt);
                              EXPECT_EQ(keyboard->findChild<QLineEdit*>("E_GroupName")->text(), "old");
                              keyboard->findChild<QLineEdit*>("E_GroupName")->setText("Studio 4");
                              Tap(keyboard, "But_Ok");
                          }}});
    Tap(Dialog.get(), "But_KBName");
    EXPECT_EQ(Text(c.field), "Studio 4");
}

INSTANTIATE_TEST_SUITE_P(Fields, FileDialogKeyboardTest,
                         ::testing::Values(TKeyboardCase{false, "Enter name for settingsfile", "E_Name"},
                                           TKeyboardCase{true, "Enter comment for settingsfile", "E_Comment"}));

} // namespace
