// The file link against an in-memory device: file entries, commands and their states, the
// transfers of "save to usb" and "load from usb", and faulty messages.
#include "FakeDevice.h"

#include "model/uNSFile.h"
#include "model/uNSSceneFile.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Name and command list each have a one-byte count in front. Entry(type, 9, "Current", 8,
// {FileStore}) gives the type, 00 09, 07, the seven letters, 08, 01 and the command.
TBuffer Entry(std::uint8_t type, std::uint16_t id, const std::string& name, std::uint8_t fileType, const TBuffer& commands)
{
    TBuffer payload{type};
    AppendBytes(payload, WordToBytes(id));
    payload.push_back(static_cast<std::uint8_t>(name.size()));
    AppendBytes(payload, StringToBytes(name));
    payload.push_back(fileType);
    payload.push_back(static_cast<std::uint8_t>(commands.size()));
    AppendBytes(payload, commands);
    return payload;
}

// The common head of the file messages: the type and a word with the high byte first. Callers
// append status bytes or further fields through rest, or leave them out to make a message too
// short.
TBuffer Message(std::uint8_t type, std::uint16_t id, const TBuffer& rest = {})
{
    TBuffer payload{type};
    AppendBytes(payload, WordToBytes(id));
    AppendBytes(payload, rest);
    return payload;
}

// A save-to-usb data message: one part of a transfer of total value bytes.
TBuffer SaveData(std::uint16_t id, std::uint16_t total, std::uint8_t part, const TBuffer& index, const TBuffer& values)
{
    // The zero after the file id is the status; another value there reports that the device could
    // not save.
    TBuffer payload = Message(FileMsgSaveData, id, {0});
    // The total counts value bytes only. A part's index bytes are not part of it, so two parts of
    // six value bytes need a total of 12 whatever index they carry.
    AppendBytes(payload, WordToBytes(total));
    AppendBytes(payload, {part, 0});
    // Index and values each have a two-byte length in front, so an empty index still takes two
    // zero bytes in the message.
    AppendBytes(payload, WordToBytes(static_cast<std::uint16_t>(index.size())));
    AppendBytes(payload, index);
    AppendBytes(payload, WordToBytes(static_cast<std::uint16_t>(values.size())));
    AppendBytes(payload, values);
    return payload;
}

// These are the commands the device announces for the scene file. FileSelectiveLoad never becomes
// a menu item of its own; it is found through FileSupports instead.
const TBuffer SceneCommands{FileSaveToUsb, FileSelectiveLoad, FileLoadFromUsb, FileStore, FileRecall, FileRename, FileDelete};

// Starts each test with an open link and one file, number 3, named "Studio". Link must be declared
// after Device, because it holds a pointer to it. Folder is deleted together with the fixture, so
// saved files do not outlive a test.
struct FileTest : ::testing::Test {
    VirtualPlatform Platform;
    FakeDevice Device{Platform.Network};
    TNSFile Link{&Device, nullptr};
    std::vector<std::string> Notes;
    QTemporaryDir Folder;

    FileTest()
    {
        // The kind is put in front of the text, so one string comparison checks both, as in
        // "0:Error 5 ...".
        FileHooks().Notify = [this](int kind, const std::string& text) { Notes.push_back(std::to_string(kind) + ":" + text); };
        Link.Open(FakeDevice::Host, FakeDevice::ConnectPort);
        Platform.Scheduler.runPending();
        // 12 34 is the server id that the first test reads back as 0x1234.
        DeviceSends({FileMsgServerInfo, 0, 0x12, 0x34, 0, 0, 0, 8}); // names of at most 8 characters
        DeviceSends(Entry(FileMsgEntry, 3, "Studio", 1, SceneCommands));
    }
    // The hooks are global and hold lambdas that capture this fixture or locals of a test. They
    // must be cleared before the fixture goes, or a later call would use destroyed objects.
    ~FileTest() override { FileHooks() = {}; }

    // Running the scheduler here means that the message and the work it set off at once are done
    // on return. Timers do not expire, since no time passes.
    void DeviceSends(const TBuffer& payload)
    {
        Device.SendTo(FakeDevice::ProtocolPort, ProtocolFile, payload);
        Platform.Scheduler.runPending();
    }
    // The file messages the device received, from the given position on.
    std::vector<TBuffer> Requests(std::size_t from = 0)
    {
        Platform.Scheduler.runPending(); // what the link sent reaches the device
        std::vector<TBuffer> found;
        for (std::size_t i = from; i < Device.Received.size(); ++i)
            if (Device.Received[i].protocol == ProtocolFile)
                found.push_back(Device.Received[i].payload);
        return found;
    }
    // The file must be in the list: Find gives null for an unknown id, and that is dereferenced
    // here without a check.
    TNSFileFunction& File(std::uint16_t id = 3) { return *Link.Files().Find(id); }
    std::string Path(const char* name) const { return QDir(Folder.path()).filePath(name).toStdString(); }
};

} // namespace

TEST_F(FileTest, HelloAndFileEntriesMakeVisibleFilesInTypeOrder)
{
    // The hello must be the very first file message, before anything else is asked of the device.
    EXPECT_EQ(Requests().front(), (TBuffer{FileMsgHello, 0, 0xFF, 0xFF, 4, 6}));
    EXPECT_EQ(Link.ServerId(), 0x1234);
    EXPECT_EQ(Link.NameLimit(), 8);

    // The callback is set after the fixture has received "Studio", so that file is not counted.
    // Files 9 and 1 and the first ready make three; file 7, the update for 4 and the second ready
    // add nothing.
    int changes = 0;
    Link.OnStateChange = [&changes](TNSFile*) { ++changes; };
    DeviceSends(Entry(FileMsgEntry, 9, "Current", 8, {FileStore}));
    DeviceSends(Entry(FileMsgEntry, 7, "Std", FileTypeStdSettings, {FileRecall})); // not listed
    DeviceSends(Entry(FileMsgEntryUpdate, 4, "Unknown", 2, {FileStore}));          // an update creates nothing
    DeviceSends(Entry(FileMsgEntry, 1, "Factory", 5, {FileRecall}));
    DeviceSends({FileMsgReady});
    DeviceSends({FileMsgReady});
    EXPECT_EQ(changes, 3) << "each file that came and the first ready";

    std::vector<std::uint16_t> order;
    for (std::size_t i = 0; i < Link.Files().Count(); ++i)
        order.push_back(Link.Files().At(i)->FFileId);
    // The types behind these ids are 1, 8 and 5, so the list is sorted neither by type number nor
    // by file id.
    EXPECT_EQ(order, (std::vector<std::uint16_t>{3, 9, 1})); // scene file 1, current settings, factory standard

    const TNSFileFunction& studio = File();
    EXPECT_EQ(studio.Kind(), KindMode);
    EXPECT_EQ(studio.Availability(), AvailabilityEnabled);
    // Seven commands were announced but six texts are expected, because the selective load is left
    // out of the menu.
    EXPECT_EQ(studio.FTexts, (std::vector<std::string>{"save to usb", "load from usb", "store", "recall", "rename", "delete"}));
    // The menu values are the command codes themselves. That is why the tests can pass a command
    // straight to SendValue.
    EXPECT_EQ(studio.FValues, (std::vector<std::int32_t>{8, 10, 12, 14, 18, 20}));
    EXPECT_TRUE(Link.FileSupports(3, FileSelectiveLoad));
    EXPECT_EQ(studio.StateText(), "Studio");

    // An update replaces name and commands; a "Std. settings" update of a known file is applied.
    DeviceSends(Entry(FileMsgEntryUpdate, 3, "Evening", FileTypeStdSettings, {FileRecall}));
    EXPECT_EQ(File().FTexts, std::vector<std::string>{"recall"});
    EXPECT_EQ(File().StateText(), "Evening");
    EXPECT_FALSE(Link.FileSupports(3, FileSelectiveLoad));
}

TEST_F(FileTest, TextsOfStatesCommandsAndTypes)
{
    // Codes without a text fall back to "Status" and the number. 14 and 15 stand next to each
    // other to fix where the lower run of known codes ends.
    const std::pair<std::uint8_t, const char*> states[] = {
        {0, "Succesful"},  {1, "Unk.command"}, {9, "Server busy"}, {11, "ReadOnly"}, {13, "OnAir!"},    {14, "Unknown Error"},
        {250, "Canceled"}, {251, "Failed"},    {253, "Not impl."}, {254, "Busy"},    {99, "Status 99"}, {15, "Status 15"},
    };
    for (const auto& [code, text] : states)
        EXPECT_EQ(StatusText(code), text);
    EXPECT_EQ(CommandText(16), "part.recall");
    EXPECT_EQ(CommandText(99), "99");
    // Types 10 and 11 mark the upper end of the known file types; beyond it there is one common
    // text, without the number.
    EXPECT_EQ(FileTypeText(10), "Cust. settings file");
    EXPECT_EQ(FileTypeText(11), "Unknown");
}

TEST_F(FileTest, CommandsSendTheirRequestsAndShowTheAnswerForTwoSeconds)
{
    // Each row pairs a command with the exact bytes it must send and with the message type that
    // answers it.
    const struct {
        std::uint8_t command;
        TBuffer request;
        std::uint8_t ack;
    } cases[] = {
        {FileStore, {FileStore, 0, 3}, FileMsgStoreAck},
        {FileRecall, {FileRecall, 0, 3}, FileMsgRecallAck},
        {FileDelete, {FileDelete, 0, 3}, FileMsgDeleteAck},
        {FileSaveToUsb, {FileSaveToUsb, 0, 3, 0xFF, 0xFF}, FileMsgSaveData}, // the device's own failure ends it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.command));
        const std::size_t mark = Device.Received.size();
        File().SendValue(c.command);
        // The state changes within SendValue itself, before the request has reached the device.
        EXPECT_EQ(File().StateText(), "Busy");
        EXPECT_EQ(Requests(mark), std::vector<TBuffer>{c.request});
        // Status 11 is "ReadOnly" in all four answers. For the save, a data message that ends
        // right after its failing status is enough; no transfer fields have to follow.
        DeviceSends(Message(c.ack, 3, {11}));
        EXPECT_EQ(File().StateText(), "ReadOnly");
        // One millisecond short of two seconds the answer must still stand; the next millisecond
        // brings the name back.
        Platform.Scheduler.advance(1999);
        EXPECT_EQ(File().StateText(), "ReadOnly");
        Platform.Scheduler.advance(1);
        EXPECT_EQ(File().StateText(), "Studio");
    }
    // A second answer within the two seconds is shown for its own full two seconds.
    File().SendValue(FileStore);
    DeviceSends(Message(FileMsgStoreAck, 3, {0}));
    Platform.Scheduler.advance(1500);
    // The second answer comes 1.5 seconds after the first. The check below runs 3 seconds after
    // the first, so a timer left over from it would already have removed the text.
    DeviceSends(Message(FileMsgStoreAck, 3, {12}));
    Platform.Scheduler.advance(1500);
    EXPECT_EQ(File().StateText(), "Corrupt");
}

TEST_F(FileTest, ACommandWithoutAnswerFailsAfterTenSeconds)
{
    DeviceSends(Entry(FileMsgEntry, 5, "Plain", 2, {FileRecall}));
    const std::size_t mark = Device.Received.size();
    File(5).SendValue(FileStore); // not announced: nothing is sent
    EXPECT_TRUE(Requests(mark).empty());
    // The file shows "Busy" although nothing was sent, and the ten seconds count from the command.
    // 9999 ms and one more pin down the exact end.
    Platform.Scheduler.advance(9999);
    EXPECT_EQ(File(5).StateText(), "Busy");
    Platform.Scheduler.advance(1);
    EXPECT_EQ(File(5).StateText(), "Failed");
    // A timeout is shown for two seconds like an answer from the device, then the name returns.
    Platform.Scheduler.advance(2000);
    EXPECT_EQ(File(5).StateText(), "Plain");

    // This fails at once instead of going through "Busy" and the ten-second wait.
    File(5).SendValue(FileCreate); // no request exists
    EXPECT_EQ(File(5).StateText(), "Not impl.");
}

TEST_F(FileTest, RenameAsksForTheNameAndSendsItTrimmed)
{
    std::string prompt;
    bool typed = false;
    // The hook receives the current name in text and replaces it with the new one. Returning false
    // means that the operator cancelled, whatever text then holds.
    FileHooks().AskName = [&](std::string& text, const std::string& asked, int limit) {
        prompt = asked + " " + std::to_string(limit) + " " + text;
        text = "Night shift.tsf";
        return typed;
    };
    File().SendValue(FileRename);
    EXPECT_EQ(prompt, "Enter new file name 8 Studio");
    EXPECT_EQ(File().StateText(), "Canceled");

    typed = true;
    const std::size_t mark = Device.Received.size();
    File().SendValue(FileRename);
    // With the limit of 8 from the server information, "Night shift" is sent as "Night sh",
    // preceded by its length.
    EXPECT_EQ(Requests(mark), (std::vector<TBuffer>{{FileRename, 0, 3, 8, 'N', 'i', 'g', 'h', 't', ' ', 's', 'h'}}));
}

TEST_F(FileTest, ASaveOfSeveralPartsIsStoredWhereTheOperatorChose)
{
    std::string proposed;
    // The path comes in as a proposal and goes out as the choice, so the proposal is recorded
    // before it is overwritten.
    FileHooks().ChooseSaveFile = [&](std::string& path, std::string& comment, const std::string& cameraType) {
        proposed = path + "|" + cameraType;
        path = Path("studio.tsf");
        comment = "Evening";
        return true;
    };
    // A stored value is laid out like a control value without its type byte: id, descriptor,
    // length and data. With one data byte that makes six bytes.
    const TBuffer first{0x02, 0x01, 0x00, 0x00, 1, 9};  // 513: 9
    const TBuffer second{0x02, 0x02, 0x00, 0x00, 1, 7}; // 514: 7
    File().SendValue(FileSaveToUsb);
    // Six of the twelve announced bytes have arrived, so the transfer stays open and the dialog is
    // not shown yet.
    DeviceSends(SaveData(3, 12, 1, {0x04, 0x1F, 0x00, 0x01, 1, 5}, first));
    EXPECT_EQ(File().StateText(), "Busy");
    // The second part brings the sum to exactly 12, which completes the transfer and opens the
    // dialog within this call.
    DeviceSends(SaveData(3, 12, 2, {}, second));
    EXPECT_EQ(proposed, "Studio|?");
    EXPECT_EQ(File().StateText(), "Succesful");
    EXPECT_EQ(File().FLastPath, Path("studio.tsf"));

    // The file is read back by a fresh object, so the checks cover what was written to disk and
    // not what the link still holds in memory.
    TNSSceneFile stored(nullptr, SceneFileKind);
    ASSERT_TRUE(stored.LoadFromFile(Path("studio.tsf")));
    TBuffer values = first;
    AppendBytes(values, second);
    EXPECT_EQ(stored.ValueData(), values);
    EXPECT_EQ(stored.Header().Comment(), "Evening");
    EXPECT_FALSE(stored.Selective());

    // Parts beyond the announced total end the transfer as failed, and nothing is saved.
    proposed.clear();
    File().SendValue(FileSaveToUsb);
    DeviceSends(SaveData(3, 6, 1, {}, first));
    EXPECT_EQ(proposed, "Studio|?"); // complete after one part
    // The text of the last answer may still be showing; a new command is accepted all the same.
    File().SendValue(FileSaveToUsb);
    proposed.clear();
    // Six bytes stay below the announced 7, so part 1 is accepted. Part 2 would make 12, and that
    // is what fails the transfer.
    DeviceSends(SaveData(3, 7, 1, {}, first));
    DeviceSends(SaveData(3, 7, 2, {}, second));
    EXPECT_EQ(proposed, "");
    EXPECT_EQ(File().StateText(), "Failed");
    // Exactly one note shows that the successful transfers before this one did not report
    // anything.
    ASSERT_EQ(Notes.size(), 1u);
    EXPECT_NE(Notes[0].find("0:The file could not be received: part 2 brings the value data to 12 bytes"), std::string::npos) << Notes[0];

    // A cancelled dialog shows "Canceled".
    FileHooks().ChooseSaveFile = [](std::string&, std::string&, const std::string&) { return false; };
    File().SendValue(FileSaveToUsb);
    DeviceSends(SaveData(3, 6, 1, {}, first));
    EXPECT_EQ(File().StateText(), "Canceled");
}

TEST_F(FileTest, LoadSendsTheSceneFileAndWaitsForItsAcknowledgement)
{
    TNSSceneFile scene(nullptr, SceneFileKind);
    // The scene file is produced from a save message, the same way a real save would fill it, so
    // its contents are known byte for byte.
    TBuffer packet = SaveData(3, 6, 1, {}, {0x02, 0x01, 0x00, 0x00, 1, 9});
    ASSERT_EQ(scene.AddTransferPacket(packet), TransferComplete);
    ASSERT_TRUE(scene.SaveToFile(Path("Morning light.tsf"), ""));
    bool listAll = false;
    FileHooks().ChooseLoadFile = [&](std::string& path, bool all) {
        listAll = all;
        path = Path("Morning light.tsf");
        return true;
    };

    const std::size_t mark = Device.Received.size();
    File().SendValue(FileLoadFromUsb);
    EXPECT_TRUE(listAll);
    // Behind the file id come the total 6, two ones, the empty index with length 0, the value
    // length 6 and the values. The name is taken from the chosen path and cut to the limit of 8,
    // which leaves "Morning " with its blank at the end.
    const TBuffer expected{
        FileLoadFromUsb, 0, 3, 0, 6, 1, 1, 0, 0, 0, 6, 0x02, 0x01, 0x00, 0x00, 1, 9, 8, 'M', 'o', 'r', 'n', 'i', 'n', 'g', ' '};
    EXPECT_EQ(Requests(mark), std::vector<TBuffer>{expected}); // not selective: the whole file and its name
    // The first byte after the id is the status: 0 here, and 4 for "No space" further down.
    DeviceSends(Message(FileMsgLoadAck, 3, {0, 1}));
    EXPECT_EQ(File().StateText(), "Succesful");
    Platform.Scheduler.advance(2000);
    EXPECT_EQ(File().StateText(), "Studio");

    // A device error ends the load; a file that is no scene file is not sent.
    File().SendValue(FileLoadFromUsb);
    DeviceSends(Message(FileMsgLoadAck, 3, {4, 1}));
    EXPECT_EQ(File().StateText(), "No space");
    FileHooks().ChooseLoadFile = [this](std::string& path, bool) {
        path = Path("missing.tsf");
        return true;
    };
    // The mark is taken before the command, so that a request sent for the missing file would be
    // seen. The failure shows at once, not after a timeout.
    const std::size_t before = Device.Received.size();
    File().SendValue(FileLoadFromUsb);
    EXPECT_EQ(File().StateText(), "Failed");
    EXPECT_TRUE(Requests(before).empty());
}

TEST_F(FileTest, ALoadTooLargeForOneFrameIsRefusedNotSentCut)
{
    // 65529 bytes of value data: with the load message's fields and the name it exceeds a frame.
    TBuffer values;
    // A record takes 2 + 2 + 1 + 4 = 9 bytes, and 7281 of them make 65529. That still fits the
    // 16-bit total of at most 65535; one more record would give 65538 and wrap.
    for (std::uint16_t id = 1; id <= 7281; ++id) {
        AppendBytes(values, WordToBytes(id));
        AppendBytes(values, {0, 0, 4, 1, 2, 3, 4});
    }
    TNSSceneFile transfer(nullptr, SceneFileKind);
    ASSERT_EQ(transfer.AddTransferPacket(SaveData(3, static_cast<std::uint16_t>(values.size()), 1, {}, values)), TransferComplete);
    ASSERT_TRUE(transfer.SaveToFile(Path("big.tsf"), ""));
    FileHooks().ChooseLoadFile = [this](std::string& path, bool) {
        path = Path("big.tsf");
        return true;
    };
    const std::size_t mark = Device.Received.size();
    // The size must be checked before anything goes out, since the device could not use half a
    // message. The operator gets the reason as a note and the file shows "Failed".
    File().SendValue(FileLoadFromUsb);
    EXPECT_TRUE(Requests(mark).empty());
    EXPECT_EQ(File().StateText(), "Failed");
    ASSERT_EQ(Notes.size(), 1u);
    EXPECT_NE(Notes[0].find("more than one frame carries"), std::string::npos) << Notes[0];
}

TEST_F(FileTest, RemovedChangedAndLostFiles)
{
    DeviceSends(Entry(FileMsgEntry, 4, "Second", 2, {FileStore}));
    // Message places its id where this report has the command and the high byte of the file
    // number, so 0x0C00 supplies 12 and 0. The note names only the low byte of the error: 0x0105
    // becomes 5.
    DeviceSends(Message(FileMsgErrorReport, 0x0C00, {0x03, 0x01, 0x05})); // [27][12][file 3][error 0x0105]
    EXPECT_EQ(Notes, std::vector<std::string>{"0:Error 5 while sending cmd 12 for file 3"});

    DeviceSends(Message(FileMsgRemoved, 4));
    EXPECT_EQ(Link.Files().Find(4), nullptr);
    DeviceSends(Message(FileMsgRemoved, 99)); // unknown: nothing happens

    const std::size_t mark = Device.Received.size();
    // The list is emptied at once and asked for again, so until the device answers there are no
    // files at all.
    DeviceSends(Message(FileMsgListChanged, 3));
    EXPECT_EQ(Requests(mark), (std::vector<TBuffer>{{FileMsgListRequest, 0, 3}}));
    EXPECT_EQ(Link.Files().Count(), 0u);
    DeviceSends(Entry(FileMsgEntry, 3, "Studio", 1, SceneCommands));
    ASSERT_EQ(Link.Files().Count(), 1u);

    // The link goes: the files are hidden and offer nothing.
    int changes = 0;
    DeviceSends({FileMsgReady});
    // Set after the ready message so that only the loss of the link is counted.
    Link.OnStateChange = [&changes](TNSFile*) { ++changes; };
    Device.CloseAll();
    Platform.Scheduler.runPending();
    // File() still finds the entry: a lost link hides its files but leaves them in the list.
    EXPECT_EQ(File().Availability(), AvailabilityHidden);
    EXPECT_TRUE(File().FValues.empty());
    EXPECT_EQ(changes, 1);
}

TEST_F(FileTest, AFileRemovedWhileItsDialogIsOpenLivesUntilTheDialogCloses)
{
    // The dialog hook runs inside SendValue of the very function that this message removes from
    // the list. The object must stay alive until SendValue has returned, or the rest of the
    // command would work on freed memory.
    FileHooks().ChooseLoadFile = [this](std::string&, bool) {
        DeviceSends(Message(FileMsgListChanged, 3)); // arrives while the dialog runs
        return false;
    };
    File().SendValue(FileLoadFromUsb);
    EXPECT_EQ(Link.Files().Count(), 0u);
}

TEST_F(FileTest, FaultyMessagesAbortTheLinkAndNeverReadPastTheirEnd)
{
    // The entry cases announce more than they bring: a name of ten characters with one present,
    // and four commands with one present. The others end before their last field; the error
    // report, for instance, lacks the second byte of its error number.
    const struct {
        const char* what;
        TBuffer payload;
    } cases[] = {
        {"unknown message type", {99}},
        {"short server information", {FileMsgServerInfo, 0, 0x12}},
        {"entry without its name", {FileMsgEntry, 0, 3, 10, 'S'}},
        {"entry without its commands", {FileMsgEntry, 0, 3, 1, 'S', 1, 4, 12}},
        {"short acknowledgement", {FileMsgStoreAck, 0, 3}},
        {"short load acknowledgement", {FileMsgLoadAck, 0, 3, 0}},
        {"short error report", {FileMsgErrorReport, 12, 0, 3, 1}},
        {"short save data", {FileMsgSaveData, 0}},
        {"short removal", {FileMsgRemoved, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round needs the link that the previous one reopened; without it, the check for a
        // lost link would pass for the wrong reason.
        ASSERT_TRUE(Link.IsConnected());
        DeviceSends(c.payload);
        EXPECT_FALSE(Link.IsConnected());
        EXPECT_EQ(File().Availability(), AvailabilityHidden);
        Device.Announce();
        Platform.Scheduler.runPending();
        // The file is sent again so that it is visible before the next faulty message hides it.
        DeviceSends(Entry(FileMsgEntry, 3, "Studio", 1, SceneCommands));
    }
    // A save data message too short for its packet fails the transfer only.
    File().SendValue(FileSaveToUsb);
    // Status 0, total 6 and part 1 are there, but the length fields are missing. The file id is
    // complete, so the failure can be assigned to file 3; in the short save data case above even
    // the id was cut, and the link was dropped.
    DeviceSends(Message(FileMsgSaveData, 3, {0, 0, 6, 1}));
    EXPECT_TRUE(Link.IsConnected());
    EXPECT_EQ(File().StateText(), "Failed");
}
