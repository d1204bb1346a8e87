// The data object a host hands to a shell extension: the chosen paths, counted by reference.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "shellext/com.h"

namespace kv::shellext {

class PathListDataObject final : public ComObject<PathListDataObject, IDataObject> {
public:
    // The creator holds the first reference.
    explicit PathListDataObject(std::vector<std::string> paths) : ComObject(1), paths_(std::move(paths)) {}

    void* interfaceFor(const IID& iid) {
        return iid == IID_IUnknown || iid == IID_IDataObject ? static_cast<IDataObject*>(this) : nullptr;
    }
    UINT QueryDroppedFile(UINT index, char* buffer, UINT size) override {
        if (index == kCount)
            return static_cast<UINT>(paths_.size());
        if (index >= paths_.size())
            return 0;
        const std::string& path = paths_[index];
        if (!buffer)
            return static_cast<UINT>(path.size());
        if (size == 0)
            return 0;
        const size_t copied = std::min<size_t>(path.size(), size - 1);
        std::memcpy(buffer, path.data(), copied);
        buffer[copied] = '\0';
        return static_cast<UINT>(copied);
    }

private:
    friend class ComObject<PathListDataObject, IDataObject>;
    ~PathListDataObject() = default;
    std::vector<std::string> paths_;
};

// Every path of a data object, in its order; empty when it has none.
inline std::vector<std::string> droppedFiles(IDataObject* data) {
    std::vector<std::string> paths;
    if (!data)
        return paths;
    const UINT count = data->QueryDroppedFile(IDataObject::kCount, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // A buffer of the name's length plus some room, as the name's length may be asked before it changes.
        std::string name(data->QueryDroppedFile(i, nullptr, 0) + 10, '\0');
        name.resize(data->QueryDroppedFile(i, name.data(), static_cast<UINT>(name.size())));
        if (!name.empty())
            paths.push_back(std::move(name));
    }
    return paths;
}

}  // namespace kv::shellext
