/*
 * Installs two console hooks: one passes a line to a listener together with the line's class
 * description, the other deletes the listener.
 */
#include "resource/ResourceSubsystem.h"

#include "core/ConsoleBase.h"
#include "core/TextBuffer.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/FunctionBase.h"

namespace {

void CallConsoleListener(FunctionBase *listener, TextBuffer::Line *line) {
    listener->Call(line, MetaClassDescription_Typed<TextBuffer::Line>::GetMetaClassDescription());
}

void ReleaseConsoleListener(FunctionBase *listener) { delete listener; }

} // namespace

void ResourceSubsystem::Initialize() {
    ConsoleBase::Hooks().call = &CallConsoleListener;
    ConsoleBase::Hooks().release = &ReleaseConsoleListener;
}

// Replaces the whole hook set with a default one.
void ResourceSubsystem::Shutdown() { ConsoleBase::Hooks() = {}; }
