#include "platform/GameShell/GameOpenGLView.h"

#include "platform/Cocoa/Window.h"

void GameOpenGLView::setCursorVisible(bool visible) {
    mCursorVisible = visible;
    if (mWindow)
        mWindow->SetCursorShown(visible);
}
