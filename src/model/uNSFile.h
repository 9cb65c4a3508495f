#pragma once
// The file link (protocol 6): camera heads and base stations keep settings files of their own.
// The link lists them and runs commands on them: store, recall, rename, delete, protect and
// unprotect in the device, and the transfer of a file to the panel's storage ("save to usb") and
// back ("load from usb"). Every file is a function of kind 1 whose value list holds its commands,
// so the file widgets show it with its state and offer its commands.

#include "common/uHook.h"
#include "model/uNSFunctions.h"
#include "transport/uNSConnect.h"

#include "platform/Scheduler.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TNSFile;
class TNSSceneFile;
class TNSSystem;

// File commands: the value a file function is written with.
enum : std::uint8_t {
    FileSaveToUsb = 8,
    FileLoadFromUsb = 10,
    FileStore = 12,
    FileRecall = 14,
    FilePartRecall = 16,
    FileRename = 18,
    FileDelete = 20,
    FileCreate = 22,
    FileProtect = 28,
    FileUnprotect = 30,
    FileSelectiveLoad = 32,
};

// Message types of the file protocol.
enum : std::uint8_t {
    FileMsgHello = 1,
    FileMsgServerInfo = 2,
    FileMsgReady = 3,
    FileMsgServerCommands = 5,
    FileMsgListRequest = 6,
    FileMsgEntry = 7,
    FileMsgSaveData = 9,
    FileMsgLoadAck = 11,
    FileMsgStoreAck = 13,
    FileMsgRecallAck = 15,
    FileMsgRenameAck = 19,
    FileMsgDeleteAck = 21,
    FileMsgListChanged = 24,
    FileMsgRemoved = 25,
    FileMsgEntryUpdate = 26,
    FileMsgErrorReport = 27,
    FileMsgProtectAck = 29,
    FileMsgUnprotectAck = 31,
    FileMsgSelectiveLoadAck = 33,
};

// File states: 0 to 14 come from the device, 250 to 254 are the panel's own.
enum : std::uint8_t {
    FileStateSuccessful = 0,
    FileStateCanceled = 250,
    FileStateFailed = 251,
    FileStateIdle = 252,
    FileStateNotImplemented = 253,
    FileStateBusy = 254,
};

// File types.
enum : std::uint8_t { FileTypeStdSettings = 7 };

constexpr int FileBusyTimeoutMs = 10000;
constexpr int FileResultShownMs = 2000;

// What a file command asks of the operator, wired by the program to its keyboard, file dialogs and
// notification; a hook nobody wired answers as a cancelled dialog does.
struct TFileHooks {
    // The on-screen keyboard: text is the starting text and, on true, the text typed.
    THook<bool(std::string& text, const std::string& prompt, int maxLength)> AskName{"AskName"};
    // The save dialog for ".tsf": path holds the proposed name and, on true, the chosen full path.
    THook<bool(std::string& path, std::string& comment, const std::string& cameraType)> ChooseSaveFile{"ChooseSaveFile"};
    // The load dialog for ".tsf"; listAll also lists files that are not selective.
    THook<bool(std::string& path, bool listAll)> ChooseLoadFile{"ChooseLoadFile"};
    // The notification dialog (kind 0 error, 2 notification, 3 warning).
    THook<void(int kind, const std::string& text)> Notify{"Notify"};
};
TFileHooks& FileHooks();

// "save to usb", "store", ...; other numbers in decimal.
std::string CommandText(std::uint8_t command);
// "Scene file 1", ...; "Unknown" for types without a text.
std::string FileTypeText(std::uint8_t type);
// "Succesful", "Busy", ...; "Status %d" for codes without a text. The idle state's own text is "???".
std::string StatusText(std::uint8_t code);

class TNSFileFunction : public TNSFunctionEx3 {
public:
    TNSFileFunction();
    ~TNSFileFunction() override;

    // Runs the command through the file's link.
    void SendValue(std::int32_t value) override;

    void SetState(std::uint8_t state);
    // The file's name while idle, else the text of its state.
    std::string StateText() const;
    void SetFileName(const std::string& name);
    bool Supports(std::uint8_t command) const { return FCommands.test(command); }

    std::uint8_t FLastPart = 0;
    std::uint8_t FFileType = 0;
    std::uint8_t FState = FileStateIdle;
    std::uint16_t FFileId = 0;
    std::string FFileName;
    std::bitset<256> FCommands;
    TNSFile* FFile = nullptr;
    std::unique_ptr<platform::ITimer> FStateTimer;
    std::string FLastPath;
    bool FPrompt = true;
    // The settings transfer of "save to usb" in progress: one object collects all its parts.
    std::unique_ptr<TNSSceneFile> FTransfer;

private:
    void StateTimeout();
};

// The files of a device, in the order of their types' sort keys.
class TFilesList {
public:
    TFilesList() = default;
    ~TFilesList();
    TFilesList(const TFilesList&) = delete;
    TFilesList& operator=(const TFilesList&) = delete;

    TNSFileFunction* Find(std::uint16_t id) const;
    TNSFileFunction* Add(std::uint16_t id);
    // Hides every file and empties its command list.
    void ResetFunctions();
    // Hides and frees every file.
    void Clear();
    // Frees the file; a caller holding it (a command's dialog is open) keeps it until it lets go.
    void Remove(std::uint16_t id);
    void Sort();
    // Shares the file, so that it outlives its removal while a dialog of its command is open.
    std::shared_ptr<TNSFileFunction> Hold(const TNSFileFunction* file) const;

    std::size_t Count() const { return FFiles.size(); }
    TNSFileFunction* At(std::size_t index) const { return FFiles[index].get(); }

private:
    std::vector<std::shared_ptr<TNSFileFunction>> FFiles;
};

class TNSFile : public TNSProt {
public:
    // system: the device's system, for the scene files of transfers; may be none.
    TNSFile(TNSLinkOwner* owner, TNSSystem* system);
    ~TNSFile() override;

    void SendHello();
    void RequestFileList(std::uint16_t id);
    void HandleMessage(std::uint16_t protocol, const TBuffer& payload) override;
    virtual void ExecuteCommand(TNSFileFunction* file, std::uint8_t command);
    bool FileSupports(std::uint16_t id, std::uint8_t command) const;
    // The name without folder and extension, cut to the device's longest name; "Unknown" when empty.
    std::string TrimmedFileName(const std::string& path) const;

    void ConnectFailed() override;
    void PeerDisconnect() override;

    TFilesList& Files() { return FFiles; }
    std::uint16_t ServerId() const { return FServerId; }
    std::uint8_t NameLimit() const { return FNameLimit; }
    std::uint8_t ServerState() const { return FServerState; }

    // The device said it is ready, a file came or went, or the files went away with the link or
    // with a changed list.
    std::function<void(TNSFile* sender)> OnStateChange;

protected:
    std::uint16_t FServerId = 0xFFFF;
    std::uint8_t FNameLimit = 0;
    std::uint8_t FServerState = 0;
    TFilesList FFiles;
    TNSSystem* FSystem;

private:
    void SendFile(const TBuffer& payload);
    void SetServerState(std::uint8_t state);
    // The pages learn that the files came, went or changed in number.
    void RaiseStateChange();
    void HandleServerInfo(const TBuffer& payload);
    void HandleFileEntry(const TBuffer& payload, bool mayCreate);
    void HandleSaveData(const TBuffer& payload);
    void FinishTransfer(TNSFileFunction* file, std::unique_ptr<TNSSceneFile> transfer, std::uint8_t status);
    void HandleLoadAck(const TBuffer& payload);
    void HandleCommandAck(const TBuffer& payload);
    void HandleRemoved(const TBuffer& payload);
    void HandleErrorReport(const TBuffer& payload);
    void SendIdCommand(TNSFileFunction* file, std::uint8_t command);
    void RenameFile(TNSFileFunction* file);
    void LoadFromUsb(TNSFileFunction* file);
    // The files are out of reach: hidden, and the pages told.
    void HideFiles();
};
