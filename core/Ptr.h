#pragma once
// A plain pointer to a live engine object, null when empty. It owns nothing: copying copies the
// address and destruction only forgets it.

template <class T> class Ptr {
public:
    Ptr() = default;
    Ptr(T *object) : mpObj(object) {}
    Ptr(const Ptr &) = default;
    Ptr &operator=(const Ptr &) = default;
    ~Ptr() { mpObj = nullptr; }

    Ptr &operator=(T *object) {
        mpObj = object;
        return *this;
    }

    T *get() const { return mpObj; }
    T *operator->() const { return mpObj; }
    T &operator*() const { return *mpObj; }
    operator T *() const { return mpObj; }

private:
    T *mpObj = nullptr;
};
