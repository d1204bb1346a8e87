// A guard that runs its function when the scope ends, on every path (the preview's copy and detach).
#pragma once

#include <utility>

namespace kv::frame {

template <typename Fn>
class ScopeExit {
public:
    explicit ScopeExit(Fn fn) : m_fn(std::move(fn)) {}
    ~ScopeExit() { m_fn(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Fn m_fn;
};

}  // namespace kv::frame
