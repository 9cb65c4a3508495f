#pragma once
// The scene file editor: opens a scene file from a stick or the scene file folder, shows the
// functions stored in it as the video adjust page shows a camera's, narrows the file to a
// selection of functions, saves it under a new name and sends it to the selected cameras.

#include "model/uNSSceneFile.h"
#include "shell/uPageParts.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class QLabel;
class TBorder;
class TFlatPanel;
class TMenuSelectButton;
class TNewTranBtn;
class TVek3Parameters;

class TF_FileEdit : public QWidget {
public:
    TF_FileEdit();
    ~TF_FileEdit() override;

    void But_LoadClick();
    void But_SaveAsClick();
    void But_FilterClick();
    void But_SendClick();
    void But_CloseClick();
    void ButtonPanel1ButtonClicked(TMenuSelectButton* button);

    // What Load and Save As do once the operator chose the file; false (told to the operator)
    // when the file cannot be read or written.
    bool OpenFile(const std::string& fileName);
    bool SaveFileAs(const std::string& fileName, const std::string& comment);
    // What Send does once the operator chose the slot type: every selected camera loads the file,
    // narrowed to the selection, into its slot of that type; false (told) when none could.
    bool SendToCameras(std::uint8_t slotType);

    void LoadSkin();
    void ShowFile();
    void UpdateDiagnoseButton();

    const TNSSceneFile& File() const { return *FFile; }

protected:
    bool event(QEvent* event) override;

private:
    std::unique_ptr<TNSSceneFile> FFile;
    std::string FComment; // kept for the next save
    std::string FName;    // the open file's name without folder and extension
    bool FFilling = false; // the parameter area is being filled
    std::unique_ptr<TShortcutColumn> FShortcuts;
    TBorder* Header;
    QLabel* L_Name;
    TVek3Parameters* Vek3Parameters1;
    std::unique_ptr<TMenuStrip> FMenu;
    THotspot* But_EditActive;
    TFlatPanel* P_FileName;
    QLabel* BottomBorder;
    TNewTranBtn* But_Load;
    TNewTranBtn* But_SaveAs;
    TNewTranBtn* But_Filter;
    TNewTranBtn* But_Send;
    TNewTranBtn* But_Close;
    QLabel* L_CamType;

    void CreateMenu();
    void CreateBottom();
    // Writes the file with the page's selection; false (told) when it cannot be written.
    bool StoreFile(const std::string& fileName, const std::string& comment);
};
