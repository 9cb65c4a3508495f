/*
 * Keeps the list of files a device announces and runs the operator's commands on them. Incoming
 * messages enter at HandleMessage, which passes each to a handler: entries build the list,
 * acknowledgements set a file's state. Writing to a file function starts a command: SendValue
 * hands the number to ExecuteCommand, which marks the file busy and sends the request; the
 * device's answer or the file's own timer ends the busy state. A transfer to USB gathers its parts
 * in the file's FTransfer until it is complete. Methods that open a dialog hold a shared reference
 * first, because a removal can be handled while the dialog is open.
 */
#include "model/uNSFile.h"

#include "common/uAssert.h"
#include "common/uDeviceText.h"
#include "model/uNSSceneFile.h"
#include "model/uNSSystem.h"

#include "platform/Platform.h"

#include <QFileInfo>

#include <algorithm>
#include <array>

namespace {

struct TStatusCode {
    std::uint8_t Code;
    const char* Text;
};

// The idle state comes first: it shows the file's name instead of its text.
constexpr std::array<TStatusCode, 20> StatusCodes{{
    {FileStateIdle, "???"},
    {0, "Succesful"},
    {1, "Unk.command"},
    {2, "Unk.fileid"},
    {3, "Unk.filetype"},
    {4, "No space"},
    {5, "Empty file"},
    {6, "Invalid name"},
    {7, "Unsupported"},
    {8, "Unk.status"},
    {9, "Server busy"},
    {10, "Timeout"},
    {11, "ReadOnly"},
    {12, "Corrupt"},
    {FileStateBusy, "Busy"},
    {FileStateNotImplemented, "Not impl."},
    {FileStateFailed, "Failed"},
    {FileStateCanceled, "Canceled"},
    {13, "OnAir!"},
    {14, "Unknown Error"},
}};

// SortKey is the rank in the list and is independent of the type number, which is the row's index
// in FileTypes.
struct TFileType {
    const char* Text;
    int SortKey;
};

// The device's type number is the index, so rows must keep their places. Type 8, "Curr. settings",
// has key 4 and is therefore listed between "Scene file 4" (key 3) and "Factory std." (key 5).
constexpr std::array<TFileType, 11> FileTypes{{
    {"Invalid file type", 10},
    {"Scene file 1", 0},
    {"Scene file 2", 1},
    {"Scene file 3", 2},
    {"Scene file 4", 3},
    {"Factory std.", 5},
    {"Customer std.", 6},
    {"Std. settings", 7},
    {"Curr. settings", 4},
    {"Cust. scene file", 8},
    {"Cust. settings file", 9},
}};

// Types without a text sort behind all others.
int SortKey(std::uint8_t type) { return type < FileTypes.size() ? FileTypes[type].SortKey : static_cast<int>(FileTypes.size()); }

// Faults on messages shorter than their own fields say: never read past the payload.
void RequireBytes(const TBuffer& payload, std::size_t count, const char* what)
{
    // Callers index the payload right after this check, so they depend on the fault not returning.
    if (payload.size() < count)
        NS_FAULT("Truncated %s of %zu bytes in nsfile", what, payload.size());
}

// Reads bytes 1 and 2: the caller must have checked for at least 3 bytes.
std::uint16_t FileIdOf(const TBuffer& payload) { return BytesToWord(payload[1], payload[2]); }

// The common head of the requests: the type byte, then the two bytes of the id. Callers append
// further fields, such as the length and name of a rename.
TBuffer IdMessage(std::uint8_t type, std::uint16_t id)
{
    TBuffer payload{type};
    AppendBytes(payload, WordToBytes(id));
    return payload;
}

// A device's file name as a name the save dialog may propose: a name only, never a path.
std::string PlainFileName(const std::string& name)
{
    std::string plain;
    // The cast matters for UTF-8: bytes of 0x80 and above would be negative in a signed char and
    // be taken for control characters. "a/b" becomes "a_b".
    for (const char c : name)
        plain += (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    // These two hold no separator but still name folders, so nothing is proposed for them.
    return plain == "." || plain == ".." ? std::string() : plain;
}

// The first count characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, std::size_t count)
{
    std::size_t position = 0;
    for (std::size_t n = 0; n < count && position < text.size(); ++n) {
        ++position;
        // Bytes of the form 10xxxxxx continue a character, so the cut never splits one: the first
        // 2 characters of "aéb" take 3 bytes.
        while (position < text.size() && (static_cast<unsigned char>(text[position]) & 0xC0) == 0x80)
            ++position;
    }
    return text.substr(0, position);
}

} // namespace

TFileHooks& FileHooks()
{
    static TFileHooks hooks;
    return hooks;
}

// FileSelectiveLoad has no text here and would come out as "32"; HandleFileEntry leaves that
// command out of the value list.
std::string CommandText(std::uint8_t command)
{
    switch (command) {
    case FileSaveToUsb:
        return "save to usb";
    case FileLoadFromUsb:
        return "load from usb";
    case FileStore:
        return "store";
    case FileRecall:
        return "recall";
    case FilePartRecall:
        return "part.recall";
    case FileRename:
        return "rename";
    case FileDelete:
        return "delete";
    case FileCreate:
        return "create";
    case FileProtect:
        return "protect";
    case FileUnprotect:
        return "unprotect";
    default:
        return std::to_string(command);
    }
}

std::string FileTypeText(std::uint8_t type) { return type < FileTypes.size() ? FileTypes[type].Text : "Unknown"; }

std::string StatusText(std::uint8_t code)
{
    const auto found = std::find_if(StatusCodes.begin(), StatusCodes.end(), [code](const TStatusCode& s) { return s.Code == code; });
    return found != StatusCodes.end() ? found->Text : Format("Status %d", code);
}

// -------------------------------------------------------------------------------- file function

TNSFileFunction::TNSFileFunction() : TNSFunctionEx3(0, 0), FStateTimer(platform::Scheduler().createTimer(FileResultShownMs))
{
    FStateTimer->OnTimer = [this] { StateTimeout(); };
}

TNSFileFunction::~TNSFileFunction()
{
    // The timer's handler captures this, so it is stopped and taken off before the members are
    // destroyed.
    FStateTimer->setEnabled(false);
    FStateTimer->OnTimer = nullptr;
}

// Replaces the base's write: the value is a command number, cut to a byte, and goes to the link
// instead of out as a function value. Until an entry has set FFile, nothing happens.
void TNSFileFunction::SendValue(std::int32_t value)
{
    if (FFile)
        FFile->ExecuteCommand(this, static_cast<std::uint8_t>(value));
}

// Setting the same state again does nothing, so a second command on a busy file does not extend
// the running time-out. Going idle leaves a running timer alone; StateTimeout later stops it and
// finds nothing to change.
void TNSFileFunction::SetState(std::uint8_t state)
{
    if (state == FState)
        return;
    FState = state;
    if (state != FileStateIdle) {
        // Restarted, so that every state is shown for its full time.
        FStateTimer->setEnabled(false);
        FStateTimer->setInterval(state == FileStateBusy ? FileBusyTimeoutMs : FileResultShownMs);
        FStateTimer->setEnabled(true);
    }
    // The function's value is unchanged, but what StateText returns is not, so the widgets are
    // told all the same.
    NotifyValue();
}

// Without an answer a file goes from busy to failed after 10000 ms, and from failed to idle 2000
// ms later. The timer is stopped first because SetState starts it again for the failed state.
void TNSFileFunction::StateTimeout()
{
    FStateTimer->setEnabled(false);
    SetState(FState == FileStateBusy ? FileStateFailed : FileStateIdle);
}

std::string TNSFileFunction::StateText() const { return FState == FileStateIdle ? FFileName : StatusText(FState); }

void TNSFileFunction::SetFileName(const std::string& name)
{
    if (name == FFileName)
        return;
    FFileName = name;
    NotifyValue();
}

// ------------------------------------------------------------------------------------ file list

TFilesList::~TFilesList() { Clear(); }

// The list keeps ownership: the pointer is good until the file is removed or the list cleared,
// unless the caller also takes a Hold.
TNSFileFunction* TFilesList::Find(std::uint16_t id) const
{
    const auto found = std::find_if(FFiles.begin(), FFiles.end(), [id](const auto& f) { return f->FFileId == id; });
    return found == FFiles.end() ? nullptr : found->get();
}

// Does not look for an existing file with this id; HandleFileEntry calls Find first. The pointer
// survives Sort, which moves the shared pointers and not the files.
TNSFileFunction* TFilesList::Add(std::uint16_t id)
{
    FFiles.push_back(std::make_shared<TNSFileFunction>());
    FFiles.back()->FFileId = id;
    return FFiles.back().get();
}

void TFilesList::ResetFunctions()
{
    for (const auto& f : FFiles) {
        // Word 32 means hidden and of kind 0, as in a function not yet described. SetDescriptor
        // tells the widgets when the availability changes by it.
        f->SetDescriptor(32);
        f->FValues.clear();
        f->FTexts.clear();
    }
}

// Hides before freeing, so that widgets hear of it while the functions still exist. A file
// somebody holds lives on, hidden, until it is let go.
void TFilesList::Clear()
{
    ResetFunctions();
    FFiles.clear();
}

// Only frees: HandleRemoved hides the file before it calls this.
void TFilesList::Remove(std::uint16_t id)
{
    std::erase_if(FFiles, [id](const auto& f) { return f->FFileId == id; });
}

// Stable, so files whose types share a key keep the order in which they were added, although the
// list is sorted again after each entry.
void TFilesList::Sort()
{
    std::stable_sort(FFiles.begin(), FFiles.end(),
                     [](const auto& a, const auto& b) { return SortKey(a->FFileType) < SortKey(b->FFileType); });
}

// Searches by address, as the caller has only a raw pointer. The result is null when the file is
// not in the list.
std::shared_ptr<TNSFileFunction> TFilesList::Hold(const TNSFileFunction* file) const
{
    const auto found = std::find_if(FFiles.begin(), FFiles.end(), [file](const auto& f) { return f.get() == file; });
    return found == FFiles.end() ? nullptr : *found;
}

// ------------------------------------------------------------------------------------ file link

TNSFile::TNSFile(TNSLinkOwner* owner, TNSSystem* system) : TNSProt(owner), FSystem(system)
{
    FProtocol = ProtocolFile;
    // The hello waits for the reply to the connect request.
    FOnConnectReply = [this](TNSConnect*) { SendHello(); };
}

TNSFile::~TNSFile()
{
    // The listener is dropped first, so it hears nothing from a link being destroyed. The files
    // point back to the link through FFile and are cleared while it still exists.
    OnStateChange = nullptr;
    FFiles.Clear();
    SendDisconnect();
}

void TNSFile::SendFile(const TBuffer& payload) { Send(ProtocolFile, payload); }

void TNSFile::SendHello()
{
    // Set directly and not through SetServerState, so no change is raised here. The later ready
    // message then counts as a change from 0 to 1.
    FServerState = 0;
    TBuffer hello{FileMsgHello, 0};
    // 0xFFFF until the device has sent its server information; a later hello carries the id learnt
    // from it.
    AppendBytes(hello, WordToBytes(FServerId));
    AppendBytes(hello, {4, 6});
    SendFile(hello);
}

void TNSFile::RequestFileList(std::uint16_t id)
{
    SendFile(IdMessage(FileMsgListRequest, id));
    // The whole list goes, whatever id was asked for. It is emptied before the state falls to 0,
    // so a handler called by that change finds no old files.
    FFiles.Clear();
    // The device announces its files again and then says it is ready: the pages rebuild then.
    SetServerState(0);
}

void TNSFile::SetServerState(std::uint8_t state)
{
    if (state == FServerState)
        return;
    FServerState = state;
    RaiseStateChange();
}

void TNSFile::RaiseStateChange()
{
    // Works on a copy, so a handler that replaces OnStateChange does not destroy the function that
    // is running.
    if (auto handler = OnStateChange)
        handler(this);
}

void TNSFile::HandleMessage(std::uint16_t protocol, const TBuffer& payload)
{
    if (protocol != ProtocolFile) {
        TNSProt::HandleMessage(protocol, payload);
        return;
    }
    // Only the type byte is checked here; each handler checks the length that its own fields need.
    RequireBytes(payload, 1, "message");
    switch (payload[0]) {
    case FileMsgServerInfo:
        HandleServerInfo(payload);
        break;
    case FileMsgReady:
        SetServerState(1);
        break;
    case FileMsgServerCommands:
        break; // the device's own commands say nothing the files do not
    case FileMsgEntry:
        HandleFileEntry(payload, true);
        break;
    case FileMsgEntryUpdate:
        HandleFileEntry(payload, false);
        break;
    case FileMsgSaveData:
        HandleSaveData(payload);
        break;
    case FileMsgLoadAck:
    case FileMsgSelectiveLoadAck:
        HandleLoadAck(payload);
        break;
    case FileMsgStoreAck:
    case FileMsgRecallAck:
    case FileMsgRenameAck:
    case FileMsgDeleteAck:
    case FileMsgProtectAck:
    case FileMsgUnprotectAck:
        HandleCommandAck(payload);
        break;
    case FileMsgListChanged:
        RequireBytes(payload, 3, "list change");
        RequestFileList(FileIdOf(payload));
        break;
    case FileMsgRemoved:
        HandleRemoved(payload);
        break;
    case FileMsgErrorReport:
        HandleErrorReport(payload);
        break;
    default:
        NS_FAULT("Unsupported Msgtype in NSFile : %u", payload[0]);
    }
}

void TNSFile::HandleServerInfo(const TBuffer& payload)
{
    RequireBytes(payload, 8, "server information");
    FServerId = BytesToWord(payload[2], payload[3]);
    // A limit of 0 counts as not told, see TrimmedFileName.
    FNameLimit = payload[7];
}

void TNSFile::HandleFileEntry(const TBuffer& payload, bool mayCreate)
{
    // [7|26] [file id: 2] [name length L] [name: L] [file type] [n] [n commands]
    RequireBytes(payload, 4, "file entry");
    // Example with a name of 3 bytes and 2 commands: the name is at 4 to 6, the type at 7, the
    // count at 8 and the commands at 9 and 10, so 6 + 3 + 2 = 11 bytes are needed. The length is
    // checked in steps because the name length locates the count, and the count gives the end.
    const std::uint16_t id = FileIdOf(payload);
    const std::size_t nameLength = payload[3];
    RequireBytes(payload, 6 + nameLength, "file entry");
    const std::uint8_t type = payload[4 + nameLength];
    const std::size_t count = payload[5 + nameLength];
    RequireBytes(payload, 6 + nameLength + count, "file entry");

    TNSFileFunction* f = FFiles.Find(id);
    // "Std. settings" files are not listed.
    const bool added = !f && mayCreate && type != FileTypeStdSettings;
    if (added)
        f = FFiles.Add(id);
    // Dropped here are updates for a file not in the list and first entries of "Std. settings"
    // files.
    if (!f)
        return;
    f->SetFileName(DeviceTextToUtf8(payload.data() + 4, nameLength));
    f->FFileType = type;
    f->FFile = this;
    // An update replaces the command list; it never adds to the old one.
    f->FCommands.reset();
    f->FValues.clear();
    f->FTexts.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t command = payload[6 + nameLength + i];
        // Selective load is recorded here, where LoadFromUsb looks for it, but is not offered as
        // an item: the operator picks "load from usb" and the chosen file decides.
        f->FCommands.set(command);
        if (command != FileSelectiveLoad)
            f->AddItems({command}, {CommandText(command)});
    }
    // An entry also ends a busy state or a result still being shown.
    f->SetState(FileStateIdle);
    // Follows the commands, so a widget told of a new availability finds the complete list.
    // KindMode is what lets ItemIndex and FormatValue use that list.
    f->SetDescriptor(TDescriptor::Of(KindMode).Word());
    FFiles.Sort();
    // A file the device announces after it said it is ready still gets its place on the pages.
    if (added)
        RaiseStateChange();
}

void TNSFile::HandleRemoved(const TBuffer& payload)
{
    RequireBytes(payload, 3, "file removal");
    const std::uint16_t id = FileIdOf(payload);
    if (TNSFileFunction* f = FFiles.Find(id)) {
        // Hidden while it surely exists: after Remove the file is gone unless a dialog holds it.
        f->SetAvailability(AvailabilityHidden);
        FFiles.Remove(id);
        RaiseStateChange();
    }
}

// Only informs the operator. The file's state is left alone, so a busy file still waits for an
// acknowledgement or its time-out. The command comes before the id here, which is why FileIdOf
// does not fit.
void TNSFile::HandleErrorReport(const TBuffer& payload)
{
    // [27] [command] [file id: 2] [error: 2]
    RequireBytes(payload, 6, "error report");
    const std::uint16_t id = BytesToWord(payload[2], payload[3]);
    FileHooks().Notify(0, Format("Error %d while sending cmd %d for file %d", payload[5], payload[1], id));
}

// The device's status becomes the file's state unchanged: 0 shows "Succesful", 11 "ReadOnly". The
// type of the acknowledgement is not compared with the command in progress, and an id not in the
// list is ignored.
void TNSFile::HandleCommandAck(const TBuffer& payload)
{
    RequireBytes(payload, 4, "acknowledgement");
    if (TNSFileFunction* f = FFiles.Find(FileIdOf(payload)))
        f->SetState(payload[3]);
}

void TNSFile::HandleLoadAck(const TBuffer& payload)
{
    // [11|33] [file id: 2] [status] [acknowledged part]
    RequireBytes(payload, 5, "load acknowledgement");
    TNSFileFunction* f = FFiles.Find(FileIdOf(payload));
    if (!f)
        return;
    // Success ends the command only when it names the part in FLastPart, which LoadFromUsb sets to
    // 1; success for another part leaves the file busy. A failure sets FLastPart to 0, so a late
    // success for part 1 no longer matches.
    const std::uint8_t status = payload[3];
    if (status != FileStateSuccessful) {
        f->FLastPart = 0;
        f->SetState(status);
    } else if (payload[4] == f->FLastPart) {
        f->SetState(FileStateSuccessful);
    }
}

void TNSFile::HandleSaveData(const TBuffer& payload)
{
    // [9] [file id: 2] [status] and from offset 4 the transfer packet.
    RequireBytes(payload, 4, "save data");
    TNSFileFunction* f = FFiles.Find(FileIdOf(payload));
    if (!f)
        return;
    // Parts are collected in FTransfer, which the first one creates and ExecuteCommand empties
    // before it asks for a new transfer.
    const std::uint8_t status = payload[3];
    if (status != FileStateSuccessful) {
        // The device gave up on the transfer: what came so far is no file.
        f->FTransfer.reset();
        f->SetState(status);
        return;
    }
    if (!f->FTransfer)
        f->FTransfer = std::make_unique<TNSSceneFile>(FSystem, SceneFileKind);
    switch (f->FTransfer->AddTransferPacket(payload)) {
    case TransferComplete:
        // The transfer moves out of the file, so FTransfer is already empty while the save dialog
        // is open.
        FinishTransfer(f, std::move(f->FTransfer), status);
        break;
    case TransferFailed:
        // The problem text belongs to the transfer, so it is read before the reset.
        FileHooks().Notify(0, "The file could not be received: " + f->FTransfer->Problem());
        f->FTransfer.reset();
        f->SetState(FileStateFailed);
        break;
    default:
        break; // more parts to come; a repeated part changes nothing
    }
}

void TNSFile::FinishTransfer(TNSFileFunction* file, std::unique_ptr<TNSSceneFile> transfer, std::uint8_t status)
{
    // The dialog runs the event loop: the file may be removed meanwhile, and is kept until it closes.
    const std::shared_ptr<TNSFileFunction> held = FFiles.Hold(file);
    std::string path = PlainFileName(file->FFileName);
    std::string comment;
    const std::string cameraType = FSystem ? FSystem->CameraTypeText() : "?";
    // The status passed in stays only if the operator chose a path and the file was written; the
    // two branches overwrite it otherwise.
    if (!FileHooks().ChooseSaveFile(path, comment, cameraType))
        status = FileStateCanceled;
    else if (!transfer->SaveToFile(path, comment))
        status = FileStateFailed;
    // Stored whatever the outcome; LoadFromUsb starts its dialog from it.
    file->FLastPath = path;
    file->SetState(status);
}

bool TNSFile::FileSupports(std::uint16_t id, std::uint8_t command) const
{
    const TNSFileFunction* f = FFiles.Find(id);
    return f && f->Supports(command);
}

std::string TNSFile::TrimmedFileName(const std::string& path) const
{
    // completeBaseName cuts at the last dot only: "/media/tour.day1.tsf" gives "tour.day1", and a
    // limit of 8 makes it "tour.day".
    const std::string name = QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
    // Before the device has told its limit, a name byte's limit holds.
    const std::string trimmed = FirstCharacters(name, FNameLimit > 0 ? FNameLimit : 255);
    return trimmed.empty() ? "Unknown" : trimmed;
}

// Busy comes first, so the branches below can replace it with their own result. A command the file
// does not support sends nothing and ends as failed through the busy time-out. Numbers without a
// case, such as part recall and create, are reported as not implemented.
void TNSFile::ExecuteCommand(TNSFileFunction* file, std::uint8_t command)
{
    file->SetState(FileStateBusy);
    switch (command) {
    case FileSaveToUsb:
        if (file->Supports(FileSaveToUsb)) {
            TBuffer request = IdMessage(FileSaveToUsb, file->FFileId);
            AppendBytes(request, {0xFF, 0xFF});
            file->FTransfer.reset(); // a new transfer starts
            SendFile(request);
        }
        break;
    case FileLoadFromUsb:
        LoadFromUsb(file);
        break;
    case FileStore:
    case FileRecall:
    case FileDelete:
    case FileProtect:
    case FileUnprotect:
        SendIdCommand(file, command);
        break;
    case FileRename:
        RenameFile(file);
        break;
    default:
        file->SetState(FileStateNotImplemented);
    }
}

// The command number is also the message type: store goes out as 12 and is answered with 13, which
// reaches HandleCommandAck.
void TNSFile::SendIdCommand(TNSFileFunction* file, std::uint8_t command)
{
    if (file->Supports(command))
        SendFile(IdMessage(command, file->FFileId));
}

void TNSFile::RenameFile(TNSFileFunction* file)
{
    if (!file->Supports(FileRename))
        return;
    const std::shared_ptr<TNSFileFunction> held = FFiles.Hold(file);
    std::string name = file->FFileName;
    // FPrompt is read once and set back to true, so a false skips the dialog for a single command
    // only.
    const bool prompt = file->FPrompt;
    file->FPrompt = true;
    if (prompt && !FileHooks().AskName(name, "Enter new file name", FNameLimit)) {
        file->SetState(FileStateCanceled);
        return;
    }
    // The limit is applied again because a name taken without the dialog has not passed it.
    // FFileName stays as it is here; it changes when an entry from the device brings the new name.
    const TBuffer text = Utf8ToDeviceText(TrimmedFileName(name));
    TBuffer request = IdMessage(FileRename, file->FFileId);
    // The length counts the bytes of the device text, not those of the UTF-8 name.
    request.push_back(static_cast<std::uint8_t>(text.size()));
    AppendBytes(request, text);
    SendFile(request);
}

void TNSFile::LoadFromUsb(TNSFileFunction* file)
{
    const std::shared_ptr<TNSFileFunction> held = FFiles.Hold(file);
    const bool selective = file->Supports(FileSelectiveLoad);
    const bool prompt = file->FPrompt;
    file->FPrompt = true;
    std::string path = file->FLastPath;
    if (prompt && !FileHooks().ChooseLoadFile(path, selective)) {
        file->SetState(FileStateCanceled);
        return;
    }
    file->FLastPath = path;
    // Both sides must agree: the file has to support selective load and the chosen scene file has
    // to be selective. Any other combination needs plain FileLoadFromUsb.
    const bool sendSelective = selective && IsSelectiveSceneFile(path);
    if (!sendSelective && !file->Supports(FileLoadFromUsb))
        return; // nothing the file takes: the busy time-out ends the command
    TNSSceneFile scene(FSystem, SceneFileKind);
    TBuffer message;
    std::string error;
    if (!scene.LoadFromFile(path)) {
        file->SetState(FileStateFailed);
        return;
    }
    // The scene carries the chosen file's trimmed name, not the name the device's file has now.
    if (!BuildLoadMessage(scene, file->FFileId, sendSelective, TrimmedFileName(path), message, error)) {
        FileHooks().Notify(0, error);
        file->SetState(FileStateFailed);
        return;
    }
    SendFile(message);
    // The load goes out as one message, so the acknowledgement of part 1 completes it.
    file->FLastPart = 1;
}

// The files stay in the list, hidden and without items, until it is cleared. No change is raised
// if the state was 0 already.
void TNSFile::HideFiles()
{
    FFiles.ResetFunctions();
    SetServerState(0);
}

void TNSFile::ConnectFailed()
{
    TNSProt::ConnectFailed();
    HideFiles();
}

void TNSFile::PeerDisconnect()
{
    TNSProt::PeerDisconnect();
    HideFiles();
}
