#pragma once
// A rectangle of any number type, stored as left, right, top, bottom; glyph boxes of fonts are
// TRect<float> in fractions of their page.
template <class T> struct TRect {
    TRect() = default;
    TRect(T l, T r, T t, T b) : left(l), right(r), top(t), bottom(b) {}

    T left{};
    T right{};
    T top{};
    T bottom{};
};
