#pragma once
// The picture button that carries most touch actions: it shows a (partly transparent) picture,
// reacts only where the picture is opaque unless ExtendedReach is set, repeats its click every
// 100 ms while held, and greys itself out when disabled. TDiagnoseButton shows one of two
// built-in pictures by whether any selected system reports a diagnose alarm.
//
// A held button captures the pointer and repeats only while it still holds it: when another
// control takes the pointer, or a modal dialog (often one its own click opened) blocks the
// button's window, the hold ends for good, and the release that may follow does not click.

#include "platform/Scheduler.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

enum class BStyle { BSnone, BsNormal, BsIe };

class TNewTranBtn : public QWidget {
    Q_OBJECT
public:
    static constexpr int RepeatIntervalMs = 100;

    explicit TNewTranBtn(QWidget* parent = nullptr); // 30 x 30, repeating, no frame

    const QImage& Picture() const { return FPicture; }
    void SetPicture(const QImage& picture); // resizes the button to the picture
    bool Repeating() const { return FRepeating; }
    void SetRepeating(bool repeating) { FRepeating = repeating; }
    bool ExtendedReach() const { return FExtendedReach; }
    void SetExtendedReach(bool extended) { FExtendedReach = extended; }
    BStyle Border() const { return FBorder; }
    void SetBorder(BStyle border);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);

    // The point (in button coordinates) lies on an opaque, non-black pixel of the picture as drawn.
    bool ReactsAt(int x, int y) const;

    bool Hot() const { return FHot; }
    bool Pressed() const { return FPressed; }

    std::function<void(TNewTranBtn* sender)> OnClick;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRect PictureRect() const;
    int CaptionHeight() const;
    void DrawCaption(QPainter& painter) const;
    void DrawFrame(QPainter& painter) const;
    void RepeatTick();
    void RaiseClick();
    bool HoldsPointer() const;
    // Stops repeating and lets the pointer go.
    void EndHold();

    QImage FPicture;
    bool FRepeating = true;
    bool FExtendedReach = false;
    BStyle FBorder = BStyle::BSnone;
    QString FCaption;
    bool FHot = false;
    bool FPressed = false;
    std::unique_ptr<platform::ITimer> FRepeatTimer;
};

class TDiagnoseButton : public TNewTranBtn {
    Q_OBJECT
public:
    explicit TDiagnoseButton(QWidget* parent = nullptr);

    bool DiagError() const { return FDiagError; }
    void SetDiagError(bool error); // shows the active or the inactive diagnose picture

private:
    bool FDiagError = false;
    QImage FInactive;
    QImage FActive;
};
