#pragma once
// The value of one property key, of any reflected class: the class and a block of its size,
// allocated on the first store and freed with the holder. Storing a value of another class
// replaces the class and the block, so a value never runs past its storage.
class MetaClassDescription;

class KeyValue {
public:
    KeyValue() = default;
    KeyValue(const KeyValue &other) { Set(other.mpData, other.mpDataDescription); }
    KeyValue &operator=(const KeyValue &other);
    ~KeyValue() { Clear(); }

    // A copy of the source, or a default value when there is none. Nothing without a class.
    void Set(const void *source, MetaClassDescription *valueClass);
    // Destroys the value and frees its block; the holder has no class then.
    void Clear();

    void *GetData() const { return mpData; }
    MetaClassDescription *GetClassDescription() const { return mpDataDescription; }

private:
    MetaClassDescription *mpDataDescription = nullptr;
    void *mpData = nullptr;
};
