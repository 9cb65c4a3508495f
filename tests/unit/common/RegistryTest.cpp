/*
 * Writes settings by value name, root key and key path, and reads them back from one INI file per
 * root key in a temporary folder. The fixture also records log warnings, so the tests check both
 * what a call returns and how often it reports a problem. Some tests prepare or block the files on
 * disk before the first registry call, since that call is the one that meets them. The folder
 * comes from the shared Paths(), which one test redirects while it runs.
 */
#include "CommonFixtures.h"
#include "common/uRegistry.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class Registry : public ::testing::Test {
protected:
    TTemporarySettings Settings;
    TLogRecorder Log;
};

TEST_F(Registry, ValuesRoundTripInTheirOwnHive)
{
    // A negative number has to keep its sign through the file.
    EXPECT_TRUE(WriteRegInteger("ActiveSkin", -7, TRootKey::CurrentUser, RegKeySkins));
    // The path holds a blank and a comma. The comma matters because it also joins the entries of a
    // multi-string, and this text must still come back whole.
    EXPECT_TRUE(WriteRegString("Directory", "/media/usb stick/scenes, old", TRootKey::CurrentUser, RegKeySceneFiles));
    // Same key and value name as the number above, but in the other hive: neither write may
    // disturb the other.
    EXPECT_TRUE(WriteRegString("ActiveSkin", "machine", TRootKey::LocalMachine, RegKeySkins));

    std::int32_t number = 0;
    std::string text;
    EXPECT_TRUE(ReadRegInteger("ActiveSkin", number, TRootKey::CurrentUser, RegKeySkins));
    EXPECT_EQ(number, -7);
    EXPECT_TRUE(ReadRegString("Directory", text, TRootKey::CurrentUser, RegKeySceneFiles));
    EXPECT_EQ(text, "/media/usb stick/scenes, old");
    EXPECT_TRUE(ReadRegString("ActiveSkin", text, TRootKey::LocalMachine, RegKeySkins));
    EXPECT_EQ(text, "machine");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Settings.Path("settings/CurrentUser.ini"))));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Settings.Path("settings/LocalMachine.ini"))));

    // Missing values and a text that is no number leave the output as it was.
    number = 42;
    text = "kept";
    EXPECT_FALSE(ReadRegInteger("Missing", number, TRootKey::CurrentUser, RegKeySkins));
    // This value exists, but its text is no number.
    EXPECT_FALSE(ReadRegInteger("Directory", number, TRootKey::CurrentUser, RegKeySceneFiles));
    // The value exists under another key, and in the next call under another root key; neither is
    // searched as a substitute.
    EXPECT_FALSE(ReadRegString("Directory", text, TRootKey::CurrentUser, RegKeySkins));
    EXPECT_FALSE(ReadRegString("Directory", text, TRootKey::LocalMachine, RegKeySceneFiles));
    EXPECT_EQ(number, 42);
    EXPECT_EQ(text, "kept");
    // A value that is not there is an ordinary answer and not worth a warning.
    EXPECT_TRUE(Log.Warnings().empty());
}

TEST_F(Registry, KeyAndValueNamesIgnoreCase)
{
    ASSERT_TRUE(WriteRegInteger("ActiveSkin", 1, TRootKey::CurrentUser, "\\Software\\Velmora\\Tavrin\\Skins"));
    ASSERT_TRUE(WriteRegInteger("activeskin", 2, TRootKey::CurrentUser, "\\SOFTWARE\\Velmora\\Tavrin\\SKINS"));

    std::int32_t number = 0;
    // A third spelling, with forward slashes, no leading separator and a trailing one, still leads
    // to the same key.
    EXPECT_TRUE(ReadRegInteger("ACTIVESKIN", number, TRootKey::CurrentUser, "Software/velmora/tavrin/skins/"));
    EXPECT_EQ(number, 2);

    // One value under one key: the second write found the first spelling.
    QFile file(QString::fromStdString(RegistryFile(TRootKey::CurrentUser)));
    // The file is read directly because a second entry could stay hidden behind a read that
    // happens to return 2.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    EXPECT_EQ(content.count("activeskin", Qt::CaseInsensitive), 1) << content.toStdString();
    EXPECT_EQ(content.count("software", Qt::CaseInsensitive), 1) << content.toStdString();
}

TEST_F(Registry, MultiStringRoundTrip)
{
    // The entries are stored as one text joined by commas, so ReadRegString can read them.
    WriteMultiSz("IPAddress", {"192.168.10.5", "10.0.0.1"}, TRootKey::LocalMachine, RegKeyApplication);
    std::string text;
    EXPECT_TRUE(ReadRegString("IPAddress", text, TRootKey::LocalMachine, RegKeyApplication));
    EXPECT_EQ(text, "192.168.10.5,10.0.0.1");

    // 13 is the system's error number for a denied permission, and its text is put in. 99999 has
    // no such text, so the number stands alone.
    EXPECT_STREQ(EExRegistryException(13).what(), "Error 13 : Permission denied:Unable to write MULTI_SZ value");
    EXPECT_STREQ(EExRegistryException(99999).what(), "Error 99999:Unable to write MULTI_SZ value");
}

TEST_F(Registry, DamagedHiveIsWrittenAnewWithAWarning)
{
    // Nothing has been written yet, so the settings folder has to be made by hand.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Paths().SettingsFolder)));
    QFile damaged(QString::fromStdString(RegistryFile(TRootKey::CurrentUser)));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The section header has no closing bracket and a control character follows, so this cannot be
    // read as settings.
    damaged.write("[Software\nVelmora\x01\n");
    damaged.close();

    EXPECT_TRUE(WriteRegInteger("ActiveSkin", 2, TRootKey::CurrentUser, RegKeySkins));
    std::int32_t number = 0;
    EXPECT_TRUE(ReadRegInteger("ActiveSkin", number, TRootKey::CurrentUser, RegKeySkins));
    EXPECT_EQ(number, 2);
    // The first write left a sound file, so this one finds no damage and the count of warnings
    // stays at one.
    EXPECT_TRUE(WriteRegInteger("ActiveSkin", 3, TRootKey::CurrentUser, RegKeySkins));
    ASSERT_EQ(Log.Warnings().size(), 1u);
    EXPECT_NE(Log.Warnings()[0].find("damaged"), std::string::npos) << Log.Warnings()[0];
}

// A folder that cannot be created and a hive file that cannot be written.
TEST_F(Registry, WritesThatCannotBeStoredAreReported)
{
    // A plain file stands where a folder is needed, so no settings folder can be made below it.
    QFile blocker(QString::fromStdString(Settings.Path("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder bears the hive file's name, so opening it for writing fails, even for a user whom
    // permissions would not stop.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Settings.Path("folder/CurrentUser.ini"))));

    for (const std::string& folder : {Settings.Path("blocker/settings"), Settings.Path("folder")}) {
        SCOPED_TRACE(folder);
        Paths().SettingsFolder = folder;
        // The recorder gathers warnings across both rounds, and the count below is per round.
        Log.Warnings().clear();

        EXPECT_FALSE(WriteRegInteger("ActiveSkin", 1, TRootKey::CurrentUser, RegKeySkins));
        EXPECT_FALSE(WriteRegString("Directory", "/tmp", TRootKey::CurrentUser, RegKeySceneFiles));
        EXPECT_FALSE(FlushRegistryKey(TRootKey::CurrentUser, RegKeySkins));
        try {
            WriteMultiSz("IPAddress", {"10.0.0.1"}, TRootKey::CurrentUser, RegKeyApplication);
            // ADD_FAILURE lets the checks below still run, where FAIL would leave the test.
            ADD_FAILURE() << "the failed multi-string write did not raise";
        } catch (const EExRegistryException& e) {
            EXPECT_NE(e.ErrorCode(), 0);
            EXPECT_TRUE(std::string(e.what()).ends_with(":Unable to write MULTI_SZ value")) << e.what();
        }
        // One warning from each of the four calls: two plain writes, the flush and the
        // multi-string.
        EXPECT_EQ(Log.Warnings().size(), 4u);
        for (const auto& warning : Log.Warnings())
            EXPECT_TRUE(warning.starts_with("cannot store")) << warning;
    }
}

} // namespace
