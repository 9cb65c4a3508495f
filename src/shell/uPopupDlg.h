#pragma once
// The option popup of mode and file widgets: a borderless window of flat buttons, one per value,
// beside the widget and in as many columns as it takes to fit on the page. A tap on a button
// chooses that value; a tap anywhere else dismisses the popup and still reaches the control under
// it. When the widget stands for several cameras, the colour of a button tells whether every
// camera offers its value and whether it is the current one.

#include "widgets/uNSWidgets.h"

#include <QColor>
#include <QEventLoop>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TVek3Button;

enum TPopupResult : int {
    PopupChosen = 1,
    PopupNotChosen = 2,
};

// Where the buttons go: the popup's place in screen coordinates and its grid.
struct TPopupArrangement {
    QRect Place;
    int Columns = 1;
    int Rows = 0;
};

// Arranges count buttons of the given size beside the widget (both in screen coordinates) so that
// they fit on the page: more columns while the rows would run below the page, to the left of the
// widget or above it when the columns would run off its right edge.
TPopupArrangement ArrangeOptionButtons(const QRect& page, const QRect& widget, const QSize& button, int count);

class TPopupDlg : public QWidget {
public:
    static constexpr int ButtonWidth = 75;

    TPopupDlg();
    ~TPopupDlg() override;

    // Follows the widget (it ends the popup when it goes away), takes its font and place, reads
    // the colours of the skin and builds and arranges the buttons.
    void Prepare(TNSWidget* widget, const std::vector<TFunctionOption>& options);
    // One button per distinct value, in the order of the options.
    void BuildButtons(const std::vector<TFunctionOption>& options);
    // The grid and place on the page the form controller shows (else the widget's window).
    void ArrangeButtons();
    // Shows the popup and waits until a value is chosen or the popup is dismissed; PopupChosen or
    // PopupNotChosen.
    int Run();

    bool Done() const { return FDone; }
    bool Chosen() const { return FChosen; }
    // The chosen value; before a choice, the value of the selected option.
    std::uint16_t Value() const { return FValue; }
    const std::vector<TVek3Button*>& Buttons() const { return FButtons; }
    int Columns() const { return FColumns; }

    QColor FSelectedColor;
    QColor FSharedColor;
    QColor FSelectedNonSharedColor;
    QColor FNonSharedColor;

protected:
    // Every left press of the application passes here first: one outside the popup dismisses it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OptionClick(TVek3Button* button);
    void WidgetGone();
    void LoadColors();
    void Finish();
    QRect PageRect() const;
    QColor ColorOf(const TFunctionOption& option) const;

    bool FDone = false;
    bool FChosen = false;
    std::uint16_t FValue = 0;
    int FColumns = 1;
    std::vector<TVek3Button*> FButtons;
    TNSWidget* FWidget = nullptr;
    // The widget's own release handler, given back when the popup lets the widget go.
    std::function<void(TNSWidget*)> FSavedOnRelease;
    QEventLoop FLoop;
};

// Creates the popup for the widget's options, runs it and frees it: the chosen value, or none.
std::optional<std::uint16_t> ShowOptionPopup(TNSWidget* widget, const std::vector<TFunctionOption>& options);
