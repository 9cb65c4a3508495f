/*
 * Installs skins as registry entries and files in a temporary folder, then asks for pictures and
 * colours by page, file, section and key. A skin takes effect in two steps: its folder is
 * registered under a number, then SetActiveSkin picks that number. What the active skin lacks or
 * cannot supply falls back to the built-in pictures, or leaves the caller's colour as it was. The
 * recorder keeps warnings and caught exceptions apart, and the tests rely on that to tell an
 * unreadable file from a bad colour text.
 */
#include "CommonFixtures.h"
#include "common/uRegistry.h"
#include "common/uSkins.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <array>

namespace {

// A settings folder and a folder for skins, with helpers to install skins into them.
class Skins : public ::testing::Test {
protected:
    TTemporarySettings Settings;
    TLogRecorder Log;

    // Registers entry number for the skin folder name and returns the folder's path.
    std::string RegisterSkin(int number, const std::string& name)
    {
        const std::string folder = Settings.Path(QString::fromStdString("skins/" + name));
        // The entry's name is the number and its value the folder. The folder itself is not made
        // here; WriteSkinFile makes it when the first file goes in.
        EXPECT_TRUE(WriteRegString(std::to_string(number), folder, TRootKey::CurrentUser, RegKeySkins));
        return folder;
    }

    // Writes contents to skin folder/page/file.
    static void WriteSkinFile(const std::string& folder, const std::string& page, const std::string& file, const QByteArray& contents)
    {
        const QDir pageFolder(QString::fromStdString(folder + "/" + page));
        // mkpath makes the missing parents too, so a page can be written before the skin folder
        // exists.
        ASSERT_TRUE(QDir().mkpath(pageFolder.path()));
        QFile out(pageFolder.filePath(QString::fromStdString(file)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(contents);
    }

    // Returns the raw bytes of the built-in file and not a decoded picture, so a test can store
    // them under another name or cut them short.
    static QByteArray BuiltinFile(const std::string& page, const std::string& file)
    {
        QFile in(QString::fromStdString(":/skin/" + page + "/" + file));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << page << "/" << file;
        return in.readAll();
    }

    // An active skin "Studio" with one picture and a colour file for the page "Video Adjust".
    std::string ActivateStudioSkin(const QByteArray& colors)
    {
        const std::string folder = RegisterSkin(0, "Studio");
        // The large picture is stored under the small one's name, so its size of 24 by 24 shows
        // that a picture came from the skin and not from the built-in set.
        WriteSkinFile(folder, "Leds", "Small Onair.gif", BuiltinFile("Leds", "Large Onair.gif"));
        WriteSkinFile(folder, "Video Adjust", "Colors.cfg", colors);
        // This has to follow RegisterSkin, because a number without an entry is refused.
        EXPECT_TRUE(SetActiveSkin(0));
        return folder;
    }
};

// The pictures the pages ask for, by page folder.
const std::vector<std::pair<std::string, std::vector<std::string>>> PagePictures = {
    {"Mainmenu", {"VideoAdjust Active.gif", "FileManagement Active.gif", "SettingsOverview Active.gif", "MenuButton System.gif",
                  "MenuButton FunctionSelect.gif", "MenuButton Edit.gif", "MenuButton SceneFiles.gif"}},
    {"Video Adjust", {"Left Border.gif", "Bottom Border.gif", "Scroll Up.gif", "Scroll Down.gif"}},
    {"File Management", {"Left Border.gif", "Left Border Edit.gif", "Top Border.gif", "Bottom Border.gif", "Header.gif",
                         "Scroll Up.gif", "Scroll Down.gif", "Scroll Left.gif", "Scroll Right.gif", "Button Load.gif",
                         "Button SaveAs.gif", "Button Filter.gif", "Button Close.gif"}},
    {"Settings Overview", {"Left Border.gif", "Top Border.gif", "Bottom Border.gif", "Scroll Up.gif", "Scroll Down.gif",
                           "Scroll Left.gif", "Scroll Right.gif"}},
    {"Function Selection", {"Header.gif", "Left Border.gif", "Scroll Up.gif", "Scroll Down.gif", "Button Ok.gif",
                            "Button Cancel.gif", "Button Load.gif", "Button Save.gif", "Button All.gif"}},
    {"Filedialog", {"Button Browse.gif", "Button CreateFolder.gif", "Button Back.gif", "Button Delete.gif",
                    "Button Keyboard.gif", "Button Ok.gif", "Button Cancel.gif"}},
    {"Browse Folders", {"Header Browse.gif", "Header BrowseFrom.gif", "Header.BrowseTo.gif", "Left Border.gif",
                        "Scroll Up.gif", "Scroll Down.gif", "Button Ok.gif", "Button Cancel.gif", "Small Drive.gif",
                        "Small Folder.gif", "Small File.gif"}},
    {"Keyboard", {"Button Help.gif", "Button Ok.gif", "Button Cancel.gif"}},
    {"Notification", {"Header Confirmation.gif", "Header Error.gif", "Header Notification.gif", "Header Warning.gif",
                      "Icon Confirmation.gif", "Icon Error.gif", "Icon Notification.gif", "Icon Warning.gif",
                      "Button Ok.gif", "Button Cancel.gif"}},
    {"Camera Selection", {"Top Left Border.gif", "Bottom Left Border.gif", "Header CameraSelect.gif",
                          "Header CreateGroup.gif", "Button Options.gif", "Button Ok.gif", "Button Cancel.gif",
                          "Scroll Up.gif", "Scroll Down.gif"}},
    {"Camselect Options", {"Header GroupSelection.gif", "Header Options.gif", "Button Create.gif", "Button Edit.gif",
                           "Button Rename.gif", "Button Delete.gif", "Button Close.gif"}},
    {"Leds", {"Small Neutral.gif", "Small Onair.gif", "Small Iso.gif", "Small OnairIso.gif", "Large Neutral.gif",
              "Large Onair.gif", "Large Iso.gif", "Large OnairIso.gif"}},
};

TEST_F(Skins, WithoutActiveSkinEveryPageGetsTheBuiltInPictures)
{
    // -1 means that no skin is active.
    EXPECT_EQ(GetActiveSkin(), -1);
    for (const auto& [page, files] : PagePictures) {
        for (const auto& file : files) {
            SCOPED_TRACE(page + "/" + file);
            const QImage builtin = BuiltinSkinPicture(page, file);
            // Two null images compare as equal, so without this check a picture missing from the
            // program would pass the comparison below.
            ASSERT_FALSE(builtin.isNull());
            EXPECT_EQ(LoadSkinPicture(page, file), builtin);
            // This overload answers for the active skin only: it returns false where the other one
            // falls back, and the odd size of 3 by 3 shows that the image was not touched.
            QImage picture(3, 3, QImage::Format_RGB32);
            EXPECT_FALSE(LoadSkinPicture(picture, page, file));
            EXPECT_EQ(picture.size(), QSize(3, 3));
        }
    }
    // 7 is a marker: a failed read must leave the caller's default in place.
    TColor color = 7;
    EXPECT_FALSE(ReadSkinColor(color, "Video Adjust", "Form", "Background"));
    EXPECT_EQ(color, 7u);
    // A file unknown to the built-in set gives a null image and no warning.
    EXPECT_TRUE(BuiltinSkinPicture("Leds", "Missing.gif").isNull());
    EXPECT_TRUE(Log.Warnings().empty());
}

TEST_F(Skins, ListEndsAtTheFirstGapButAnyEntryCanBeActivated)
{
    WriteRegString("0", "/opt/skins/Studio", TRootKey::CurrentUser, RegKeySkins);
    // A Windows path with a trailing backslash still gives the name Night, as the last part that
    // is not empty.
    WriteRegString("1", "C:\\Skins\\Night\\", TRootKey::CurrentUser, RegKeySkins);
    // Number 2 is left out, so the list stops before Hidden although the entry exists.
    WriteRegString("3", "/opt/skins/Hidden", TRootKey::CurrentUser, RegKeySkins);

    EXPECT_EQ(ListSkinNames(), (std::vector<std::string>{"Studio", "Night"}));
    // Activation looks up the entry itself and does not go through the list, so 3 works beyond the
    // gap.
    EXPECT_TRUE(SetActiveSkin(3));
    EXPECT_EQ(GetActiveSkin(), 3);
    EXPECT_FALSE(SetActiveSkin(2));
    EXPECT_FALSE(SetActiveSkin(5));
    EXPECT_FALSE(SetActiveSkin(-1));
    // The refused numbers 2, 5 and -1 leave the earlier choice in force.
    EXPECT_EQ(GetActiveSkin(), 3);

    std::string folder = "kept";
    // Passing on the -1 of GetActiveSkin is harmless: the call fails and the folder text stays as
    // it was.
    EXPECT_FALSE(GetSkinFolder(-1, folder));
    EXPECT_EQ(folder, "kept");
    EXPECT_TRUE(GetSkinFolder(3, folder));
    EXPECT_EQ(folder, "/opt/skins/Hidden");
}

TEST_F(Skins, ActiveSkinSuppliesPicturesAndColours)
{
    // The text mixes what a colour file may hold: a comment line, CRLF line ends, blanks around
    // the equals sign, and names in other cases than the reads below use.
    ActivateStudioSkin("; studio colours\r\n"
                       "[Form]\r\n"
                       "Background = 80 80 80\r\n"
                       "[functions]\r\n"
                       "ODD=808080\r\n"
                       "Even=80G080\r\n"
                       "ColorsEven=AABBCC, DDEEFF ,112233\r\n"
                       "ColorsOdd=102030,405060\r\n");

    QImage picture;
    EXPECT_TRUE(LoadSkinPicture(picture, "Leds", "Small Onair.gif"));
    EXPECT_EQ(picture.size(), QSize(24, 24));
    EXPECT_EQ(LoadSkinPicture("Leds", "Small Onair.gif").size(), QSize(24, 24));
    // The size of 16 by 16 is that of the built-in picture, so one skin can replace some pictures
    // of a page and leave the rest.
    EXPECT_EQ(LoadSkinPicture("Leds", "Small Iso.gif").size(), QSize(16, 16)); // not in the skin: built in

    TColor background = 0;
    TColor odd = 0;
    // Section and key are found whatever their case: the file says Form and Background.
    EXPECT_TRUE(ReadSkinColor(background, "Video Adjust", "form", "BACKGROUND"));
    EXPECT_TRUE(ReadSkinColor(odd, "Video Adjust", "Functions", "Odd"));
    EXPECT_EQ(background, RgbColor(0x80, 0x80, 0x80));
    // 80 80 80 and 808080 are two spellings of the same colour.
    EXPECT_EQ(odd, background);
    TColor missing = 5;
    // The key is missing here, and in the next call the whole colour file of the page is; both
    // give false and keep the 5.
    EXPECT_FALSE(ReadSkinColor(missing, "Video Adjust", "Functions", "Font"));
    EXPECT_FALSE(ReadSkinColor(missing, "Keyboard", "Form", "Background"));
    EXPECT_EQ(missing, 5u);

    // A bad digit gives the dark blue and one caught exception.
    TColor even = 0;
    // The result tells whether the key was found and not whether its text was a good colour, so
    // this read succeeds with the substitute colour.
    EXPECT_TRUE(ReadSkinColor(even, "Video Adjust", "Functions", "Even"));
    EXPECT_EQ(even, RgbColor(0, 0, 15));
    EXPECT_EQ(Log.CaughtExceptions(), (std::vector<std::string>{"rgb:80G080"}));

    // Three colours read as a list of two: the first two are stored, the read fails.
    std::array<TColor, 2> two{};
    EXPECT_FALSE(ReadSkinColorList(two, "Video Adjust", "Functions", "ColorsEven"));
    // The blanks around DDEEFF do not count.
    EXPECT_EQ(two, (std::array<TColor, 2>{RgbColor(0xAA, 0xBB, 0xCC), RgbColor(0xDD, 0xEE, 0xFF)}));
    EXPECT_TRUE(ReadSkinColorList(two, "Video Adjust", "Functions", "ColorsOdd"));
    EXPECT_EQ(two, (std::array<TColor, 2>{RgbColor(0x10, 0x20, 0x30), RgbColor(0x40, 0x50, 0x60)}));
    std::array<TColor, 3> three{1, 2, 3};
    // The list is shorter than the array: the read fails, but the first two elements may have been
    // overwritten, and just the third is sure to keep its default.
    EXPECT_FALSE(ReadSkinColorList(three, "Video Adjust", "Functions", "ColorsOdd"));
    EXPECT_EQ(three[2], 3u);
    // The bad digit went to the caught exceptions, not to the warnings.
    EXPECT_TRUE(Log.Warnings().empty());
}

TEST_F(Skins, ColourTexts)
{
    // Blanks and commas are dropped first, so \" ff8000 ,\" becomes ff8000. A text that does not
    // have six characters then gives the dark blue silently. One with six characters and a bad
    // digit gives it too, but is logged; +1-2ZZ shows that signs are no digits either.
    struct Case {
        const char* text;
        TColor color;
        bool logged;
    } cases[] = {
        {"FF8000", RgbColor(255, 128, 0), false},
        {"FF,80,00", RgbColor(255, 128, 0), false},
        {"FF 80 00", RgbColor(255, 128, 0), false},
        {" ff8000 ,", RgbColor(255, 128, 0), false},
        {"8080", RgbColor(0, 0, 15), false},
        {"", RgbColor(0, 0, 15), false},
        {"garbage", RgbColor(0, 0, 15), false},
        {"80G080", RgbColor(0, 0, 15), true},
        {"+1-2ZZ", RgbColor(0, 0, 15), true},
    };
    for (const auto& c : cases) {
        // Each case counts its own exceptions, so those of the case before have to go.
        Log.CaughtExceptions().clear();
        EXPECT_EQ(ParseSkinColor(c.text), c.color) << c.text;
        EXPECT_EQ(Log.CaughtExceptions().size(), c.logged ? 1u : 0u) << c.text;
    }

    std::array<TColor, 1> one{};
    // An empty text holds no colours; it is not a list of one bad colour.
    EXPECT_EQ(ParseSkinColorList("", one), 0u);
    // The result is the number of colours in the text, not the number stored: 3 here, although the
    // array takes one. A caller sees by it that the lengths differ.
    EXPECT_EQ(ParseSkinColorList("FF,80,00", one), 3u); // commas separate colours in a list
    // The first entry is just FF, which is too short for a colour.
    EXPECT_EQ(one[0], RgbColor(0, 0, 15));
}

// A truncated picture and a colour file that is no text are passed over, each reported once.
TEST_F(Skins, UnreadableFilesFallBackAndAreReportedOnce)
{
    // The length is given because the text holds a zero byte, at which the array would otherwise
    // end: 7 + 18 + 2 = 27 bytes.
    const std::string folder = ActivateStudioSkin(QByteArray("[Form]\nBackground=808080\n\0\n", 27));
    // Twenty bytes keep the GIF signature but end before any picture data, so the file looks like
    // a picture until it is decoded.
    WriteSkinFile(folder, "Leds", "Small Iso.gif", BuiltinFile("Leds", "Small Iso.gif").left(20));

    // The second round reads the same files again and must add no warning; the picture alone is
    // asked for four times in all.
    for (int round = 0; round < 2; ++round) {
        QImage picture(3, 3, QImage::Format_RGB32);
        EXPECT_FALSE(LoadSkinPicture(picture, "Leds", "Small Iso.gif"));
        EXPECT_EQ(picture.size(), QSize(3, 3));
        EXPECT_EQ(LoadSkinPicture("Leds", "Small Iso.gif"), BuiltinSkinPicture("Leds", "Small Iso.gif"));
        TColor color = 7;
        // The colour line before the zero byte is a proper one, but the whole file is passed over
        // and not just the part behind it.
        EXPECT_FALSE(ReadSkinColor(color, "Video Adjust", "Form", "Background"));
        EXPECT_EQ(color, 7u);
    }
    // The picture is asked for first, so its warning comes first.
    ASSERT_EQ(Log.Warnings().size(), 2u);
    EXPECT_NE(Log.Warnings()[0].find("Small Iso.gif"), std::string::npos) << Log.Warnings()[0];
    EXPECT_NE(Log.Warnings()[1].find("Colors.cfg"), std::string::npos) << Log.Warnings()[1];
}

// A line that is no setting costs that line only; the keys below a broken header belong nowhere.
TEST_F(Skins, ABadLineOfAColourFileIsSkippedAndReportedOnce)
{
    // The third line has no equals sign and the fourth no closing bracket. Up=101010 below them is
    // a proper setting without a valid section.
    ActivateStudioSkin("[Form]\n"
                       "Background=808080\n"
                       "this line is no setting\n"
                       "[Shortcuts\n"
                       "Up=101010\n"
                       "[Functions]\n"
                       "Odd=202020\n");
    // The last two cases look for Up under the section its broken header meant and under the one
    // before it. It must be found in neither, or a typing error would move colours into the wrong
    // section.
    const struct {
        const char* section;
        const char* key;
        bool found;
        TColor color;
    } cases[] = {
        {"Form", "Background", true, RgbColor(0x80, 0x80, 0x80)},
        {"Functions", "Odd", true, RgbColor(0x20, 0x20, 0x20)},
        {"Shortcuts", "Up", false, 7},
        {"Form", "Up", false, 7},
    };
    // The second round gets the same answers, and the file is still reported just once.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            TColor color = 7;
            EXPECT_EQ(ReadSkinColor(color, "Video Adjust", c.section, c.key), c.found) << c.section << "/" << c.key;
            EXPECT_EQ(color, c.color) << c.section << "/" << c.key;
        }
    }
    ASSERT_EQ(Log.Warnings().size(), 1u);
    EXPECT_NE(Log.Warnings()[0].find("Colors.cfg has lines that are no settings; skipped lines: 3, 4"), std::string::npos)
        << Log.Warnings()[0];
}

TEST_F(Skins, SceneFileDirectoryIsForgottenWhenTheFolderGoes)
{
    const std::string scenes = Settings.Path("scenes");
    // A folder that does not exist is refused, and nothing is remembered.
    EXPECT_FALSE(SetSceneFileDirectory(scenes));
    EXPECT_EQ(GetSceneFileDirectory(), "");

    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(scenes)));
    EXPECT_TRUE(SetSceneFileDirectory(scenes));
    EXPECT_EQ(GetSceneFileDirectory(), scenes);

    ASSERT_TRUE(QDir(QString::fromStdString(scenes)).removeRecursively());
    // No setter ran since the folder went, so the getter itself has to look whether it is still
    // there.
    EXPECT_EQ(GetSceneFileDirectory(), "");
}

} // namespace
