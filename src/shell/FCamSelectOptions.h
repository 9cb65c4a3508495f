#pragma once
// The group options: the operator creates, edits, renames and deletes his camera groups. Every
// change is written to the groups file at once.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>

class TBorder;
class TCamFiles;
class TFlatPanel;
class TNewTranBtn;

class TF_CamSelectOptions : public QDialog {
public:
    static constexpr int MaxGroups = 10;      // the two built-in groups included
    static constexpr int MaxNameLength = 10;

    explicit TF_CamSelectOptions(QWidget* parent = nullptr);

    TCamFiles* Groups() const { return FGroups; }

    void But_CreateClick();
    void But_EditClick();
    void But_RenameClick();
    void But_DeleteClick();
    void But_CloseClick();

private:
    void LoadSkin();
    // The group the operator picks, -1 for none; he is told when he has created no group yet.
    std::int32_t ChooseOwnGroup() const;
    // The operator's name for a group, starting from text; false when he cancelled.
    static bool AskName(QString& text);

    TCamFiles* FGroups; // the dialog's own copy of the groups file
    TBorder* Header;
    TFlatPanel* Panel1;
    TFlatPanel* Panel2;
    TNewTranBtn* But_Create;
    TNewTranBtn* But_Edit;
    TNewTranBtn* But_Rename;
    TNewTranBtn* But_Delete;
    TNewTranBtn* But_Close;
};

// Shows the group options modally.
void EditGroups();

// Asks the operator for a group name (title, the text to start from and return, maximum length);
// false when he cancelled. Defaults to the on-screen keyboard.
using TGroupNameInput = std::function<bool(const QString& title, QString& text, int maxLength)>;
TGroupNameInput& GroupNameInput();
