/*
 * Compiles the GL calls made between Start and End into one display list that Replay can call
 * repeatedly. mDepth counts nested Starts, so only the outermost pair opens and closes the list.
 * The device forms notify the device, then do the same work.
 */
#include "Shared/DirectXCompat/dx8/DisplayListRecorder.h"

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/RenderStuff/GLFunctions.h"

namespace Tovik {

DisplayListRecorder::~DisplayListRecorder() {
    if (mList)
        gGL.DeleteLists(mList, 1);
}

void DisplayListRecorder::Start(bool execute) {
    // One-shot mode ignores execute and leaves mDepth alone; End raises it, so a recorder built
    // with -1 records normally after one pass.
    if (mDepth < 0) {
        if (mList)
            gGL.DeleteLists(mList, 1);
        mList = gGL.GenLists(1);
        gGL.NewList(mList, GL_COMPILE_AND_EXECUTE);
        return;
    }
    if (mDepth == 0) {
        if (mList)
            gGL.DeleteLists(mList, 1);
        mList = gGL.GenLists(1);
        gGL.NewList(mList, execute ? GL_COMPILE_AND_EXECUTE : GL_COMPILE);
    }
    ++mDepth;
}

void DisplayListRecorder::End() {
    if (mDepth < 0) {
        gGL.EndList();
        gGL.DeleteLists(mList, 1);
        mList = 0;
        ++mDepth;
        return;
    }
    // Two Starts give depth 2: the first End leaves 1 and the list open, the second reaches 0 and
    // closes it. An unmatched End is reset to 0, so it can't slip into one-shot mode.
    if (--mDepth >= 0) {
        if (mDepth == 0)
            gGL.EndList();
    } else {
        mDepth = 0;
    }
}

void DisplayListRecorder::Replay() const {
    if (mList)
        gGL.CallList(mList);
}

void DisplayListRecorder::Start(bool execute, IDirect3DDeviceImp *device) {
    if (mDepth >= 0 && device)
        device->BeginRecording();
    Start(execute);
}

void DisplayListRecorder::End(IDirect3DDeviceImp *device) {
    if (mDepth >= 0 && device)
        device->EndRecording();
    End();
}

void DisplayListRecorder::Replay(IDirect3DDeviceImp *device) const {
    if (device)
        device->PrepareReplay();
    Replay();
}

} // namespace Tovik
