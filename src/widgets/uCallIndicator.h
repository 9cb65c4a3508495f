#pragma once
// The call state of all camera systems and the indicators that show it on every page. A camera
// operator's call lights the lamp and shows the calling system's number; when the call ends the
// lamp blinks for a while and goes dark, and the number stays until the operator taps an indicator.

#include "platform/Scheduler.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class TCallIndicator;

class TCallList {
public:
    static constexpr int BlinkIntervalMs = 500;
    static constexpr int BlinkTicks = 10; // the timer stops on the tick after this many

    TCallList();
    ~TCallList();
    TCallList(const TCallList&) = delete;
    TCallList& operator=(const TCallList&) = delete;

    // A system's call function changed to on or off; system -1 clears the call.
    void SetCall(std::int32_t system, bool on);
    bool IsLit() const { return FBlinking && FTicks % 2 == 0; }
    // The system whose number is shown, -1 for none.
    std::int32_t CallingSystem() const { return FCallingSystem; }
    const QImage& LampPicture() const { return IsLit() ? FActivePicture : FInactivePicture; }

    void Register(TCallIndicator* indicator);
    void Unregister(TCallIndicator* indicator);

private:
    std::int32_t FCallingSystem = -1;
    bool FBlinking = false;
    std::unique_ptr<platform::ITimer> FBlinkTimer;
    int FTicks = 0;
    std::vector<TCallIndicator*> FIndicators;
    QImage FInactivePicture;
    QImage FActivePicture;

    void BlinkTick();
    void RefreshIndicators();
};

// The one call list, or none before CallListScope made it.
TCallList* CallList();

// Makes CallList and routes the call functions of all systems to it for its lifetime.
class CallListScope {
public:
    CallListScope();
    ~CallListScope();
    CallListScope(const CallListScope&) = delete;
    CallListScope& operator=(const CallListScope&) = delete;

private:
    std::unique_ptr<TCallList> FList;
};

// The lamp and the calling system's number; a tap clears the call.
class TCallIndicator : public QWidget {
public:
    explicit TCallIndicator(QWidget* parent = nullptr);
    ~TCallIndicator() override;

    void RefreshIndicator();
    const QLabel* NumberLabel() const { return FNumberLabel; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLabel* FNumberLabel;
};
