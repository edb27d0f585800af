/*
 * Registers a window class on first use and afterwards answers the stored atom.
 */
#include "platform/ATL/CFrameWndClassInfo.h"

#include "platform/ATL/CFrameWindowImpl.h"

#include <cstdio>

Windows::ATOM CFrameWndClassInfo::Register(Windows::WNDPROC *superclassProc) {
    if (m_atom)
        return m_atom;
    // The address keeps the names of different live objects apart.
    std::snprintf(m_szAutoName, sizeof(m_szAutoName), "ATL:%p", static_cast<void *>(this));
    m_wc.cbSize = sizeof(m_wc);
    m_wc.lpfnWndProc = &CFrameWindowImplBase::StartWindowProc;
    m_wc.lpszClassName = m_szAutoName;
    if (superclassProc)
        *superclassProc = m_wc.lpfnWndProc;
    // A failure leaves 0 here, so the next call tries again.
    m_atom = Windows::RegisterClassEx(&m_wc);
    return m_atom;
}
