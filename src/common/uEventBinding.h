#pragma once
// Lifetimes of event handlers as objects: whoever sets an event or registers a handler holds a
// binding, and the binding's destructor clears what it set. A page that goes, or that rebinds,
// cannot leave a handler behind that calls into it.

#include <functional>
#include <utility>

// Sets a single-handler event (a std::function member) for the binding's lifetime.
template <typename Event>
class TEventBinding {
public:
    TEventBinding(Event& event, Event handler) : FEvent(&event) { event = std::move(handler); }
    ~TEventBinding()
    {
        if (FEvent)
            *FEvent = nullptr;
    }
    TEventBinding(TEventBinding&& other) noexcept : FEvent(std::exchange(other.FEvent, nullptr)) {}
    TEventBinding& operator=(TEventBinding&&) = delete;
    TEventBinding(const TEventBinding&) = delete;
    TEventBinding& operator=(const TEventBinding&) = delete;

private:
    Event* FEvent;
};

// Undoes a registration (a handler kept in someone's list) when it goes.
class TRegistration {
public:
    TRegistration() = default;
    explicit TRegistration(std::function<void()> undo) : FUndo(std::move(undo)) {}
    ~TRegistration() { Release(); }
    TRegistration(TRegistration&& other) noexcept : FUndo(std::exchange(other.FUndo, nullptr)) {}
    TRegistration& operator=(TRegistration&& other) noexcept
    {
        if (this != &other) {
            Release();
            FUndo = std::exchange(other.FUndo, nullptr);
        }
        return *this;
    }
    TRegistration(const TRegistration&) = delete;
    TRegistration& operator=(const TRegistration&) = delete;

    // Undoes the registration now; later calls do nothing.
    void Release()
    {
        if (auto undo = std::exchange(FUndo, nullptr))
            undo();
    }

private:
    std::function<void()> FUndo;
};
