#pragma once
// The process-wide list of unsaved changes. A context is any object standing for
// one change (a placed product, a chosen variation); contexts compare by address.
// Every change of the list raises UnsavedChangesEvent.
#include <vector>

namespace ArvoTools {

class ChangeManager {
public:
    static ChangeManager& Instance();

    bool HasUnsavedChanged() const { return !changes.empty(); }
    int Count() const { return static_cast<int>(changes.size()); }
    // False (and nothing raised) when the context is already listed.
    bool AddChange(const void* context);
    // False (and nothing raised) when the context is not listed.
    bool RemoveChange(const void* context);
    // Empties the list and raises (false, 0), also when it was empty.
    void ClearChanges();

private:
    std::vector<const void*> changes;
};

}  // namespace ArvoTools
