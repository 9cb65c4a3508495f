#pragma once
// The group selection: the operator taps one of his own camera groups (the built-in ones are not
// offered) to rename, delete or edit it.

#include <QDialog>

#include <cstdint>

class TBorder;
class TCamFiles;
class TFlatPanel;
class TNewTranBtn;

class TF_GroupSelection : public QDialog {
public:
    explicit TF_GroupSelection(QWidget* parent = nullptr);

    // The tapped group's index in the full group list (2 or more), -1 when closed without one.
    std::int32_t Result() const { return FResult; }
    TCamFiles* Groups() const { return CamFiles1; }
    void But_CloseClick();

private:
    void LoadSkin();
    void GroupClick(QWidget* sender);

    std::int32_t FResult = -1;
    TBorder* Header;
    TCamFiles* CamFiles1;
    TFlatPanel* Panel2;
    TNewTranBtn* But_Close;
};

// Shows the group selection modally: the chosen group's index in the full list, or -1.
std::int32_t ChooseGroup();
