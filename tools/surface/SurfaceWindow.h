#pragma once
// The window of the virtual control surface: the knob row (1, 2, 3 and the master knob M), the
// iris and master black controls, the two character displays and the lamp, dark like the board.

#include "SurfaceBoard.h"

#include <QWidget>

#include <array>
#include <functional>

namespace surface {

// One knob: a drag (up or right) or the mouse wheel turns it; each wheel notch or each
// DragPixelsPerStep pixels of drag is one step.
class KnobDial : public QWidget {
public:
    KnobDial(const QString& label, QWidget* parent);

    std::function<void(int steps)> OnTurned;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QString FLabel;
    int FPosition = 0; // steps turned, for the pointer
    QPoint FLastDrag;
    int FDragPixels = 0;
    int FWheelAngle = 0;
    bool FDragging = false;

    void TurnBy(int steps);
};

// A row of characters as the panel wrote them.
class CharacterDisplay : public QWidget {
public:
    CharacterDisplay(const QString& caption, QWidget* parent);
    void SetText(const std::string& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FCaption;
    QString FText;
};

class Lamp : public QWidget {
public:
    explicit Lamp(QWidget* parent);
    void SetLit(bool lit);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool FLit = false;
};

class SurfaceWindow : public QWidget {
public:
    explicit SurfaceWindow(SurfaceBoard& board);
    // Shows the displays and the lamp as the board holds them; main thread only.
    void ShowBoard();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SurfaceBoard& FBoard;
    std::array<CharacterDisplay*, 2> FDisplays{};
    Lamp* FLamp = nullptr;

    void AddControl(int control, const QString& label, int x);
};

} // namespace surface
