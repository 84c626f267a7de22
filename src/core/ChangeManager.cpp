/*
 * Keeps a list of addresses and raises the new state after each change of it. The addresses are
 * not dereferenced.
 */
#include "core/ChangeManager.h"

#include <algorithm>

#include "core/Events.h"

namespace ArvoTools {

ChangeManager& ChangeManager::Instance() {
    static ChangeManager m;
    return m;
}

bool ChangeManager::AddChange(const void* context) {
    if (std::find(changes.begin(), changes.end(), context) != changes.end()) return false;
    changes.push_back(context);
    GlobalEvents::GlobalEventsManager::Raise(UnsavedChangesEvent(true, Count()));
    return true;
}

bool ChangeManager::RemoveChange(const void* context) {
    // An object must be removed before it is destroyed, or a new one at the same address would
    // count as already listed.
    auto it = std::find(changes.begin(), changes.end(), context);
    if (it == changes.end()) return false;
    changes.erase(it);
    GlobalEvents::GlobalEventsManager::Raise(UnsavedChangesEvent(!changes.empty(), Count()));
    return true;
}

void ChangeManager::ClearChanges() {
    changes.clear();
    GlobalEvents::GlobalEventsManager::Raise(UnsavedChangesEvent(false, 0));
}

}  // namespace ArvoTools
