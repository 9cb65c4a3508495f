#pragma once
// A plain, skinnable scroll bar with a square thumb. It is vertical when at least as high as
// wide. Its colours come from the colour scheme ("Generic" / "Scrollbar").

#include <QWidget>

#include <functional>

class TVekScrollBar : public QWidget {
    Q_OBJECT
public:
    explicit TVekScrollBar(QWidget* parent = nullptr);

    int Min() const { return FMin; }
    int Max() const { return FMax; }
    int Cur() const { return FCur; }
    // The position before the last change, for callers that move by the difference.
    int PrevCur() const { return FPrevCur; }
    // Inset of the track from the left and top edges.
    int RLeft() const { return FRLeft; }
    int RTop() const { return FRTop; }

    void SetMin(int value);
    void SetMax(int value);
    void SetCur(int value);
    void SetRLeft(int value);
    void SetRTop(int value);
    void StepUp();
    void StepDown();
    bool Vertical() const { return height() >= width(); }
    bool Tracking() const { return FTracking; }

    // Raised on every change of Cur.
    std::function<void(TVekScrollBar* sender)> OnCurChange;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int PositionAt(const QPoint& point) const;
    QRect ThumbRect() const;
    void RaiseCurChange();

    int FMin = 0;
    int FMax = 100;
    int FCur = 0;
    int FPrevCur = 0;
    int FRLeft = 0;
    int FRTop = 0;
    bool FTracking = false;
};
