#pragma once
// The process-wide table of weak-pointer slots of type T: 4096 slots in static storage, handed
// out from a free list (lowest index first, last released first reused), so creating and
// destroying objects never allocates for it. A slot's generation grows at each allocation, so an
// id stops resolving when its object goes and stays dead after the slot is reused.
#include <cstdint>

template <class T> class WeakPointerDB {
public:
    static constexpr int32_t kSlotCount = 4096;

    struct Slot {
        uint16_t mInUse;
        uint16_t mGeneration;
        T *mpObject;
        Slot *mpNextFree;
    };

    static WeakPointerDB &Instance() {
        static WeakPointerDB instance;
        return instance;
    }

    // The object's id; 0 when every slot is taken. A live id never has generation 0, so id 0
    // never names an object.
    uint32_t Allocate(T *object) {
        Slot *slot = mpFreeList;
        if (!slot)
            return 0;
        mpFreeList = slot->mpNextFree;
        slot->mpNextFree = nullptr;
        slot->mInUse = 1;
        if (++slot->mGeneration == 0)
            slot->mGeneration = 1;
        slot->mpObject = object;
        return (static_cast<uint32_t>(slot->mGeneration) << 16) | static_cast<uint32_t>(slot - db);
    }

    // Frees the slot of the id when the object holds it; anything else is left alone.
    void Release(uint32_t id, const T *object) {
        Slot *slot = SlotOf(id);
        if (!slot || object != slot->mpObject)
            return;
        slot->mInUse = 0;
        slot->mpNextFree = mpFreeList;
        mpFreeList = slot;
    }

    // The live object of the id; null once it has gone, and for id 0.
    T *Resolve(uint32_t id) const {
        const Slot *slot = SlotOf(id);
        return slot ? slot->mpObject : nullptr;
    }

private:
    WeakPointerDB() {
        if (bInitialized)
            return;
        for (int32_t i = 0; i < kSlotCount; ++i)
            db[i] = Slot{0, 0, nullptr, i + 1 < kSlotCount ? &db[i + 1] : nullptr};
        mpFirstSlot = db;
        mpFreeList = db;
        bInitialized = true;
    }

    // The slot in use that carries the id's generation.
    static Slot *SlotOf(uint32_t id) {
        const uint32_t index = id & 0xFFFF;
        const uint32_t generation = id >> 16;
        if (id == 0 || index >= static_cast<uint32_t>(kSlotCount))
            return nullptr;
        Slot *slot = &db[index];
        return slot->mInUse == 1 && slot->mGeneration == generation ? slot : nullptr;
    }

    static inline Slot db[kSlotCount] = {};
    static inline bool bInitialized = false;
    Slot *mpFirstSlot = nullptr;
    Slot *mpFreeList = nullptr;
};
