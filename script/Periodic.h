#pragma once
// The base of every object that wants one call per frame. Each live object is on one global list,
// newest first; the frame update walks it from the newest object to the oldest.
#include "core/LinkedList.h"
#include "core/ListNode.h"

class Periodic : public ListNode<Periodic> {
public:
    // Joins the list as its newest object.
    Periodic();
    // Leaves the list; an object destroyed while the list is being walked is skipped by the walk.
    virtual ~Periodic();
    Periodic(const Periodic &) = delete;
    Periodic &operator=(const Periodic &) = delete;

    // The per-frame work; the frame time is gFrameTime.
    virtual void Update() = 0;

    // Updates every object, newest first. Objects made during the walk wait for the next frame.
    static void UpdateAll();

    static LinkedList<Periodic> &List();
};
