#pragma once

namespace quarvel {

// A program-wide value a window works on, handed over by the wiring (src/app) so that the window's setters
// show what it needs; a window on its own (made alone, as tests do) keeps a value of its own.
template <typename T> class HandedValue {
public:
    void Set(T* handed) { handed_ = handed; }
    T& operator*() { return handed_ ? *handed_ : own_; }
    const T& operator*() const { return handed_ ? *handed_ : own_; }
    T* operator->() { return &**this; }

private:
    T* handed_ = nullptr;
    T own_{};
};

} // namespace quarvel
