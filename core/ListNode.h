#pragma once
// The links an element of a LinkedList carries: T derives from ListNode<T>, and the links point
// at the elements themselves. Both are null for an element in no list.

template <typename T>
class ListNode {
public:
    T *mpPrev = nullptr;
    T *mpNext = nullptr;
};
