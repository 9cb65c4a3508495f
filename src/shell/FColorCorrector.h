#pragma once
// The colour corrector: the camera's secondary colour correction works on colour sectors, each a
// centre colour (an angle on the colour circle) and a width, within which hue, saturation and
// luminance are shifted. The dialog draws the selected sector over the colour circle, offers the
// sector's controls, and lets the panel's knobs drive either the sector (colour and width) or the
// correction (hue, saturation, luminance). Opened for several cameras (from the overview grid while
// its column is edited for all systems), it repeats every change on the other selected cameras.
//
// The knobs drive the dialog's rows while it is open; when it closes they drive the row they drove
// before again, unless something else took them meanwhile.

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QFrame;
class QLabel;
class TFlatPanel;
class TGroup;
class TNewTranBtn;
class TNSAnalogWidget;
class TNSFunctionBase;
class TNSModeWidget;
class TNSStringWidget;
class TNSSwitchWidget;
class TNSSystem;
class TNSUnitWidget;
class TNSWidget;

// The hatched sector of a colour and a width in degrees (0 to the right, growing counter-clockwise).
struct TColorSector {
    QRect Ellipse;         // the pie's ellipse: the drawing surface inset by 12 pixels
    double StartAngle = 0; // where the sector begins, in degrees
    double SpanAngle = 0;  // counter-clockwise from the start, 0 to 360
};
TColorSector SectorGeometry(std::int32_t colour, std::int32_t width, int surfaceWidth, int surfaceHeight);

// The drawing surface: the colour circle stretched over it and the sector hatched over that.
class TColorPie : public QWidget {
public:
    explicit TColorPie(QWidget* parent);

    void SetCircle(const QImage& circle);
    // None hides the sector.
    void SetSector(const std::optional<TColorSector>& sector);
    const std::optional<TColorSector>& Sector() const { return FSector; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FCircle;
    std::optional<TColorSector> FSector;
};

class TF_ColorCorrector : public QDialog {
public:
    static constexpr QColor StripColor{48, 48, 48};
    static constexpr QColor HighlightColor{0, 128, 255};
    enum : int { KnobsNone = 0, KnobsSector = 1, KnobsColour = 2 };

    // widget: the colour corrector widget that opens the dialog; copyToOthers: every change is
    // repeated on the other selected cameras.
    TF_ColorCorrector(TNSWidget* widget, bool copyToOthers, QWidget* parent = nullptr);
    ~TF_ColorCorrector() override;

    void FormShow();
    void But_OkClick();
    void P_SectorPanelClick();
    void P_ColorPanelClick();
    // 0: the knobs drive nothing, 1: the sector (colour, width), 2: the correction (hue,
    // saturation, luminance).
    void SelectKnobGroup(int group);
    void DrawSector();
    // Repeats the widget's last change on the other selected cameras, when the dialog does that.
    void CopyToOthers(TNSWidget* widget);

    int KnobGroup() const { return FKnobGroup; }
    bool CopiesToOthers() const { return FCopyToOthers; }
    TNSWidget* OpeningWidget() const;
    TGroup* SectorGroup() const { return FSectorGroup.get(); }
    TGroup* ColourGroup() const { return FColourGroup.get(); }
    const TColorPie* Pie() const { return bmpColorPie; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TWidgetPlace {
        TNSWidget* widget;
        std::uint16_t functionId;
    };

    QPointer<TNSWidget> FWidget;
    bool FCopyToOthers;
    TNSSystem* FSystem; // the current system when the dialog opened
    QImage FCircle;
    std::unique_ptr<TGroup> FSectorGroup;
    std::unique_ptr<TGroup> FColourGroup;
    int FKnobGroup = KnobsNone;
    std::vector<TNSFunctionBase*> FRedrawFunctions; // 741, 742 and 1240 of the system
    QPointer<TGroup> FPageKnobGroup;                // what the knobs drove before the dialog
    TGroup* FDrivenGroup = nullptr;                 // what the dialog made them drive

    TFlatPanel* Panel2;
    TColorPie* bmpColorPie;
    QLabel* bmpColorCircle;
    QFrame* Bevel1;
    TFlatPanel* P_SwitchPanel;
    TFlatPanel* P_Sets;
    TFlatPanel* P_SectorPanel;
    TFlatPanel* P_ColorPanel;
    QLabel* L_SectorName;
    TNSUnitWidget* ColorWidget;
    TNSUnitWidget* WidthWidget;
    TNSUnitWidget* HueWidget;
    TNSAnalogWidget* SaturationWidget;
    TNSAnalogWidget* LuminanceWidget;
    TNSModeWidget* SetSelectWidget;
    TNSSwitchWidget* SetActiveWidget;
    TNSStringWidget* SectorNameWidget;
    TNSSwitchWidget* ResetWidget;
    TNSModeWidget* SmoothingWidget;
    TNSSwitchWidget* ViewWidget;
    TNSSwitchWidget* ColCorrWidget;
    TNewTranBtn* But_Ok;

    void FormCreate();
    void FormDestroy();
    void BuildLayout();
    void BuildWidgets();
    std::vector<TWidgetPlace> Widgets() const;
    QLabel* AddLabel(QWidget* parent, const char* name, const char* text, int left, int top);
    template <typename T>
    T* AddWidget(QWidget* parent, const char* name, const QRect& place);
    // The raw value of the widget's first display function, none without one.
    static std::optional<std::int32_t> ShownRaw(const TNSWidget& widget);
    void DriveKnobs(TGroup* group);
    // The knob group a tap on the panel or label selects, KnobsNone for others.
    int TapGroup(const QObject* watched) const;
};

// Shows the colour corrector for the widget modally; true only when the operator closed it with OK.
// copyToOthers: the overview opens it so when the operator edits the column for all systems.
bool ShowColorCorrector(TNSWidget* widget, bool copyToOthers);
// Shows it for a colour corrector widget, repeating the changes on the other cameras when the
// widget edits all systems (the overview grid gives its mode widgets that choice).
bool ShowColorCorrectorFor(TNSWidget* widget);
