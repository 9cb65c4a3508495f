#pragma once
// The knob display of a page's bottom strip: the caption of the focused row and, for each knob
// position, the value that knob turns and the function's name. It follows the widgets of the
// focused row while they change, and lets go of them when the focus moves on.

#include <QPointer>

#include <array>

class QLabel;
class TGroup;
class TNSWidget;

// A knob turns the widget's function while it is available and may be written.
bool KnobTurns(const TNSWidget& widget);

class TKnobStrip {
public:
    // The value and name labels of one knob position.
    struct TKnobLabels {
        QLabel* Value;
        QLabel* Name;
    };
    static constexpr std::size_t KnobCount = 4; // left, centre, right, master

    TKnobStrip(QLabel* caption, const std::array<TKnobLabels, KnobCount>& knobs);
    ~TKnobStrip();
    TKnobStrip(const TKnobStrip&) = delete;
    TKnobStrip& operator=(const TKnobStrip&) = delete;

    // Every label of the strip: the caption, then value and name of each knob.
    std::array<QLabel*, 1 + 2 * KnobCount> Labels() const;
    void Hide();
    // Whether switch and mode widgets show their values too (they are set by touch on most pages).
    enum TSwitches { WithoutSwitches, WithSwitches };
    // Shows the row's caption and the values of its widgets that a knob can turn, and follows them.
    void Follow(TGroup* group, TSwitches switches = WithoutSwitches);

private:
    QLabel* FCaption;
    std::array<TKnobLabels, KnobCount> FKnobs;
    QPointer<TGroup> FGroup;
    TSwitches FSwitches = WithoutSwitches;

    void LetGo();
    void ShowValue(TNSWidget* widget);
};
