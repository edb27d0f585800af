/*
 * Two one-way flags make Init and Term each take effect once, Term only after Init.
 */
#include "platform/ATL/CAppModule.h"

Windows::HRESULT CAppModule::Init(Windows::HINSTANCE instance) {
    if (!mbInitialized) {
        mbInitialized = true;
        mhInstance = instance;
    }
    return 0;
}

void CAppModule::Term() {
    if (!mbInitialized || mbTerminated)
        return;
    mbTerminated = true;
}
