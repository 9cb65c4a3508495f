#pragma once
// The function selection: the operator ticks, in a list grouped by page, the camera functions a
// page shows, and may keep the ticked set as a function selection file (".fsf") or take one back.
// The dialog works on the active table: the caller puts its selection there before and takes it
// back after OK. Cancel leaves the selectable part of the table as it was.

#include "model/uNSGroups.h"

#include <QDialog>

#include <cstdint>
#include <memory>

class TBorder;
class TFlatPanel;
class TNewTranBtn;
class TVekScrollBar;
namespace uSelectionPanels {
class TFunctionsPanel;
}

enum TFunctionSelectResult : int {
    FunctionSelectOk = 1,
    FunctionSelectCancel = 2,
};

// The pages the operator chooses functions of: all but "User", "Unknown", the panel's own
// settings, "Quorsel" and "Files".
inline constexpr TGroupSet SelectableGroups{GroupRange(0, 32) | GroupRange(34, 36) | GroupRange(39, 50)};

class TF_FunctionSelect : public QDialog {
public:
    // Lists every selectable function and ticks those the active table holds; the active table
    // then holds every selectable function until the dialog ends.
    explicit TF_FunctionSelect(QWidget* parent = nullptr);
    ~TF_FunctionSelect() override;

    int Result() const { return FResult; }
    uSelectionPanels::TFunctionsPanel* Functions() const { return FunctionsPanel; }
    TVekScrollBar* ScrollBar() const { return VScrollBar; }

    // The ticked functions become the active table.
    void But_OkClick();
    void But_CancelClick();
    void But_SaveClick();
    void But_LoadClick();
    void But_AllClick();
    void But_ScrollUpClick();
    void But_ScrollDownClick();
    // The bar moved: the list follows.
    void ScrollTo();
    // The list changed or scrolled: the bar follows.
    void ScrollInfoUpdate();

    // Any way of closing but OK puts the selection back as it was.
    void reject() override;

private:
    void CreateLeftBorder();
    void CreateFunctions();
    void CreateBottom();
    void LoadSkin();
    void FillList();
    void Tick(std::uint16_t id);
    // The master entries of the ticked functions, and nothing else.
    void TickedInto(TFunctionTable& table) const;

    int FResult = FunctionSelectCancel;
    std::unique_ptr<TFunctionTable> FSavedTable;
    enum TScrollGuard { GuardIdle, GuardBarScrollsList, GuardListMovesBar } FScrollGuard = GuardIdle;

    TBorder* Header;
    TBorder* LeftBorder;
    TNewTranBtn* But_ScrollUp;
    TVekScrollBar* VScrollBar;
    TNewTranBtn* But_ScrollDown;
    uSelectionPanels::TFunctionsPanel* FunctionsPanel;
    TFlatPanel* P_Bottom;
    TNewTranBtn* But_Save;
    TNewTranBtn* But_Load;
    TNewTranBtn* But_All;
    TNewTranBtn* But_Ok;
    TNewTranBtn* But_Cancel;
};

// Shows the dialog modally on the active table; FunctionSelectOk or FunctionSelectCancel.
int ShowFunctionSelect();
