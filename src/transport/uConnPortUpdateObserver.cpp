/*
 * Links observers and a manager in both directions: the manager lists its observers, and each
 * observer points back to its manager. Whichever is destroyed first undoes the link on the other
 * side. A port update reaches those attached observers that are waiting and have a handler.
 */
#include "transport/uConnPortUpdateObserver.h"

#include <algorithm>

TConnectionPortUpdateObserver::~TConnectionPortUpdateObserver() { Detach(); }

void TConnectionPortUpdateObserver::Attach(TConnectionPortUpdateManager* manager)
{
    // An observer belongs to one manager at a time; attaching to null just detaches.
    if (FManager && FManager != manager)
        Detach();
    FManager = manager;
    if (manager && !manager->Attached(this))
        manager->FObservers.push_back(this);
}

void TConnectionPortUpdateObserver::Detach()
{
    if (FManager) {
        auto& list = FManager->FObservers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    FManager = nullptr;
}

void TConnectionPortUpdateObserver::SetWaiting(bool waiting)
{
    if (FManager)
        FManager->SetWaiting(this, waiting);
}

TConnectionPortUpdateManager::~TConnectionPortUpdateManager()
{
    for (auto* observer : FObservers)
        observer->FManager = nullptr;
    FObservers.clear();
}

bool TConnectionPortUpdateManager::Attached(const TConnectionPortUpdateObserver* observer) const
{
    return std::find(FObservers.begin(), FObservers.end(), observer) != FObservers.end();
}

void TConnectionPortUpdateManager::SetWaiting(TConnectionPortUpdateObserver* observer, bool waiting)
{
    if (Attached(observer))
        observer->FWaiting = waiting;
}

void TConnectionPortUpdateManager::NotifyPortUpdate(TNSLinkOwner* sender, std::uint8_t type, const std::string& host,
                                                    const std::string& name, std::uint16_t port)
{
    // An observer's handler may detach observers: walk a copy and skip those gone meanwhile.
    const auto observers = FObservers;
    for (auto* observer : observers) {
        // Attached compares pointers only and must come first, since an observer gone meanwhile
        // may no longer be dereferenced.
        if (!Attached(observer) || !observer->OnPortUpdate || !observer->FWaiting)
            continue;
        // The copy outlives the call even if the handler replaces OnPortUpdate or destroys its
        // observer.
        auto handler = observer->OnPortUpdate;
        handler(sender, type, host, name, port);
    }
}
