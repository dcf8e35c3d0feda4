#include "vandril/core/Signal.h"

namespace Lib {

ConnectionRef& ConnectionRef::operator=(ConnectionRef&& other) noexcept {
    if (this != &other) {
        disconnect();
        link_ = std::exchange(other.link_, nullptr);
        head_ = std::move(other.head_);
    }
    return *this;
}

bool ConnectionRef::disconnect() {
    std::shared_ptr<ProtoSignalLink> head = head_.lock();
    if (!head || !link_) {
        return false;
    }
    ProtoSignalLink* link = std::exchange(link_, nullptr);
    return head->removeSibling(link);
}

} // namespace Lib

namespace {

// Disconnects first to last, then frees the storage.
template <typename T>
void destroyInOrder(std::vector<T>& refs) {
    for (auto& ref : refs) {
        if constexpr (std::is_same_v<T, ConnectionRef>) {
            ref.disconnect();
        } else {
            ref.first.disconnect();
        }
    }
    std::vector<T>().swap(refs);
}

} // namespace

ConnectionRef& pushConnectionRef(std::vector<ConnectionRef>& refs, ConnectionRef&& ref) {
    return refs.emplace_back(std::move(ref));
}

void destroyConnectionRefVector(std::vector<ConnectionRef>& refs) { destroyInOrder(refs); }
void tidyConnectionRefVector(std::vector<ConnectionRef>& refs) { destroyInOrder(refs); }

KeyedConnectionRef& pushConnectionRef(std::vector<KeyedConnectionRef>& refs, KeyedConnectionRef&& ref) {
    return refs.emplace_back(std::move(ref));
}

void destroyConnectionRefVector(std::vector<KeyedConnectionRef>& refs) { destroyInOrder(refs); }
void tidyConnectionRefVector(std::vector<KeyedConnectionRef>& refs) { destroyInOrder(refs); }
