#pragma once
// Intrusive doubly linked list of elements that derive from ListNode<T>. It owns nothing:
// joining and leaving allocate nothing, and destroying or copying the list leaves the elements
// alone. Iterate from mpHead along mpNext (read mpNext before removing the element in hand).
#include <cstdint>

#include "core/ListNode.h"

template <typename T>
class LinkedList {
public:
    int32_t mCount = 0;
    T *mpHead = nullptr;
    T *mpTail = nullptr;

    void AddHead(T *element) {
        if (mpHead)
            Node(mpHead)->mpPrev = element;
        Node(element)->mpPrev = nullptr;
        Node(element)->mpNext = mpHead;
        mpHead = element;
        if (!mpTail)
            mpTail = element;
        ++mCount;
    }

    void AddTail(T *element) {
        if (mpTail)
            Node(mpTail)->mpNext = element;
        Node(element)->mpPrev = mpTail;
        Node(element)->mpNext = nullptr;
        mpTail = element;
        if (!mpHead)
            mpHead = element;
        ++mCount;
    }

    // Puts element directly in front of before, an element of this list.
    void InsertBefore(T *element, T *before) {
        if (before == mpHead) {
            AddHead(element);
            return;
        }
        T *prev = Node(before)->mpPrev;
        Node(element)->mpNext = before;
        Node(element)->mpPrev = prev;
        Node(prev)->mpNext = element;
        Node(before)->mpPrev = element;
        ++mCount;
    }

    // An element with neighbours must be in this list; one in no list is left alone.
    void Remove(T *element) {
        if (!element)
            return;
        ListNode<T> *node = Node(element);
        if (element == mpHead) {
            mpHead = node->mpNext;
            if (mpHead)
                Node(mpHead)->mpPrev = nullptr;
            else
                mpTail = nullptr;
        } else if (element == mpTail) {
            mpTail = node->mpPrev;
            if (mpTail)
                Node(mpTail)->mpNext = nullptr;
            else
                mpHead = nullptr;
        } else if (node->mpPrev && node->mpNext) {
            Node(node->mpPrev)->mpNext = node->mpNext;
            Node(node->mpNext)->mpPrev = node->mpPrev;
        } else {
            return;
        }
        node->mpPrev = nullptr;
        node->mpNext = nullptr;
        --mCount;
    }

    // Takes the first element out; null when the list is empty.
    T *RemoveHead() {
        T *head = mpHead;
        if (head)
            Remove(head);
        return head;
    }

private:
    static ListNode<T> *Node(T *element) { return static_cast<ListNode<T> *>(element); }
};
