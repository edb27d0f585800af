#pragma once
// Records drawing into a GL display list and replays it, nested calls recording once. A negative
// depth marks a one-shot recording: drawn while recorded, then the list is dropped. The device forms
// switch the device into recording around the list (draws then go vertex by vertex).
#include <GL/gl.h>
#include <cstdint>

namespace Tovik {

class IDirect3DDeviceImp;

class DisplayListRecorder {
public:
    explicit DisplayListRecorder(int32_t depth = 0) : mDepth(depth) {}
    ~DisplayListRecorder();
    DisplayListRecorder(const DisplayListRecorder &) = delete;
    DisplayListRecorder &operator=(const DisplayListRecorder &) = delete;

    void Start(bool execute);
    void End();
    void Replay() const;
    void Start(bool execute, IDirect3DDeviceImp *device);
    void End(IDirect3DDeviceImp *device);
    void Replay(IDirect3DDeviceImp *device) const;

    GLuint List() const { return mList; }
    int32_t Depth() const { return mDepth; }

private:
    GLuint mList = 0;
    int32_t mDepth;
};

} // namespace Tovik
