// The description of ContainerInterface, the base part of every reflected container: no members,
// and script locks that do nothing. It is abstract, so its description never creates one.
#include "core/ContainerInterface.h"
#include "meta/MetaHelpers.h"
#include "meta/PerformMetaOperation.h"

void ContainerObjectToString(const void *object, MetaClassDescription *objectClass, String &text) {
    PerformMetaOperation(const_cast<void *>(object), objectClass, nullptr, MetaOp_ToStringID, nullptr, &text);
}

void ContainerInterface::MetaOperation_ScriptLock(void *, const MetaClassDescription *, const MetaMemberDescription *,
                                                  void *) {}

void ContainerInterface::MetaOperation_ScriptUnlock(void *, const MetaClassDescription *,
                                                    const MetaMemberDescription *, void *) {}

MetaClassDescription *MetaClassRegistration<ContainerInterface>::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<ContainerInterface>([](MetaClassDescription &description) {
        static MetaOperationDescription scriptLock;
        MetaHelpers::InstallOperation(description, scriptLock, MetaOp_ScriptLockID,
                                      &ContainerInterface::MetaOperation_ScriptLock);
        static MetaOperationDescription scriptUnlock;
        MetaHelpers::InstallOperation(description, scriptUnlock, MetaOp_ScriptUnlockID,
                                      &ContainerInterface::MetaOperation_ScriptUnlock);
    });
}
