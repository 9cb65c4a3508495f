#pragma once
// Sends the scene file being edited to the selected cameras: the operator picks one of the slot
// types their camera heads keep, and every camera loads the file into its slot of that type, as a
// load from a stick does, without asking for the file again.

#include <QDialog>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TBorder;
class TFlatPanel;
class TNewTranBtn;
class TNSFileFunction;
class TVek3Button;

// The slot types the camera heads of the selected systems keep, in ascending order.
std::vector<std::uint8_t> SendableSlotTypes();
// The camera heads' slots of a type that take a scene file, at most one per selected system.
std::vector<TNSFileFunction*> CameraSlotsOfType(std::uint8_t type);
// Loads the file at path into every target slot without asking for a file.
void SendSceneFile(const std::string& path, const std::vector<TNSFileFunction*>& targets);

class TF_SendSceneFile : public QDialog {
public:
    explicit TF_SendSceneFile(const std::vector<std::uint8_t>& types, QWidget* parent = nullptr);

    // The tapped slot type; none when closed without one.
    std::optional<std::uint8_t> Result() const { return FResult; }
    const std::vector<TVek3Button*>& TypeButtons() const { return FTypeButtons; }
    void But_CloseClick();

private:
    std::optional<std::uint8_t> FResult;
    TBorder* Header;
    TFlatPanel* P_Types;
    TFlatPanel* Panel2;
    TNewTranBtn* But_Close;
    std::vector<TVek3Button*> FTypeButtons;

    void LoadSkin();
};

// Shows the choice modally: the chosen slot type, or none.
std::optional<std::uint8_t> ChooseSendSlotType(const std::vector<std::uint8_t>& types);
