#pragma once
// What a page says while it waits for its camera: the current camera's links are watched, and a
// camera whose links were up before is "lost", one that never came up is still "waiting to connect".

#include <QString>

#include <functional>
#include <memory>

class TAllSystems;
class TLinkWatch;
class TNSSystem;

class TWaitingNotice {
public:
    // changed: a watched link went up or down.
    explicit TWaitingNotice(std::function<void()> changed);
    ~TWaitingNotice();
    TWaitingNotice(const TWaitingNotice&) = delete;
    TWaitingNotice& operator=(const TWaitingNotice&) = delete;

    // Watches the connection status functions of the system's devices; none watches nothing.
    void Watch(TNSSystem* system);
    // The notice for the systems' current camera, empty when there is nothing to wait for.
    QString Text(TAllSystems* systems);

private:
    std::unique_ptr<TLinkWatch> FLinks;
    // The current system while its links were last seen up; it is lost, not new, when they fail.
    int FReachedSystem = 0;
};
