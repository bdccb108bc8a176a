#pragma once

#include <utility>

namespace quarvel {

// The slot of a program-wide object that free functions must reach (a worker's thread, a request, a command
// with no window at hand). The object itself is made by main and installed for as long as it lives; each test
// installs a fresh one, so nothing carries over from one test to the next. Install before any thread uses it.
template <class T> class InstalledSlot {
public:
    T* get() const { return object_; }
    // Installs an object (nullptr: none); returns the one installed before.
    T* install(T* object) { return std::exchange(object_, object); }

private:
    T* object_ = nullptr;
};

// Installs an object through its install function for the life of this scope, then puts back the one before.
template <class T, T* (*Install)(T*)> class ScopedInstall {
public:
    explicit ScopedInstall(T& object) : previous_(Install(&object)) {}
    ~ScopedInstall() { Install(previous_); }
    ScopedInstall(const ScopedInstall&) = delete;
    ScopedInstall& operator=(const ScopedInstall&) = delete;

private:
    T* previous_;
};

} // namespace quarvel
