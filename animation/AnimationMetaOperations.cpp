/*
 * Gives the value types' class descriptions creation operations for keyframed curves and for
 * mixers. Both register functions go through Install, which fills a record and hands its address
 * to the description of one type. The creators all finish in Hand, which passes the new object out
 * through the operation's argument. Quaternion receives a mixer operation here but no keyframed
 * one.
 */
#include "animation/AnimationMetaOperations.h"

#include "animation/AnimationMixer.h"
#include "animation/KeyframedValue.h"
#include "meta/MetaClassDescription_Typed.h"

namespace {

// The cast from void is unchecked, so pArgs must be the address of an AnimationValueInterfaceBase
// pointer. Its old content is overwritten without being deleted. Without an argument nobody could
// own the value, so it is destroyed at once.
template <class Value> void Hand(void *pArgs, Value *value) {
    if (pArgs)
        *static_cast<AnimationValueInterfaceBase **>(pArgs) = value;
    else
        delete value;
}

template <class T>
void CreateKeyFramedValue(void *, const MetaClassDescription *, const MetaMemberDescription *, void *pArgs) {
    Hand(pArgs, new KeyframedValue<T>());
}

// Float curves are made with the range 0 to 1.
void CreateKeyFramedFloat(void *, const MetaClassDescription *, const MetaMemberDescription *, void *pArgs) {
    auto *curve = new KeyframedValue<float>();
    curve->mMinVal = 0.0f;
    curve->mMaxVal = 1.0f;
    Hand(pArgs, curve);
}

template <class T>
void CreateAnimMixer(void *, const MetaClassDescription *, const MetaMemberDescription *, void *pArgs) {
    // True means that entries of paused controllers still take part in the blend.
    Hand(pArgs, new AnimationMixer<T, true>());
}

// T selects the description while the function comes separately, and nothing checks that the two
// match: a String creator installed under Color would compile.
template <class T>
void Install(MetaOperationDescription &record, int32_t id, const char *name, MetaOperationFunction function) {
    record.mId = id;
    record.mpOpName = name;
    record.mpOpFn = function;
    MetaClassDescription_Typed<T>::GetMetaClassDescription()->InstallMetaOperation(&record);
}

} // namespace

void RegisterCreateKeyFramedValueMetaOps() {
    // Each type needs its own record, since filling a shared one again would change the earlier
    // installation's function. They are static because the descriptions receive their addresses.
    static MetaOperationDescription real, vector, boolean, string, color;
    Install<float>(real, Meta_CreateKeyFramedValue, "MetaOp_CreateKeyFramedValue - float",
                   &CreateKeyFramedFloat);
    Install<Vector3>(vector, Meta_CreateKeyFramedValue, "MetaOp_CreateKeyFramedValue - Vector3",
                     &CreateKeyFramedValue<Vector3>);
    Install<d_bool>(boolean, Meta_CreateKeyFramedValue, "MetaOp_CreateKeyFramedValue - d_bool",
                    &CreateKeyFramedValue<d_bool>);
    Install<String>(string, Meta_CreateKeyFramedValue, "MetaOp_CreateKeyFramedValue - String",
                    &CreateKeyFramedValue<String>);
    Install<Color>(color, Meta_CreateKeyFramedValue, "MetaOp_CreateKeyFramedValue - Color",
                   &CreateKeyFramedValue<Color>);
}

void RegisterCreateAnimMixerMetaOps() {
    static MetaOperationDescription vector, rotation, real, boolean, string, color;
    Install<Vector3>(vector, MetaOp_CreateAnimMixer, "MetaOp_CreateAnimMixer - Vector3",
                     &CreateAnimMixer<Vector3>);
    Install<Quaternion>(rotation, MetaOp_CreateAnimMixer, "MetaOp_CreateAnimMixer - Quaternion",
                        &CreateAnimMixer<Quaternion>);
    Install<float>(real, MetaOp_CreateAnimMixer, "MetaOp_CreateAnimMixer - float", &CreateAnimMixer<float>);
    Install<d_bool>(boolean, MetaOp_CreateAnimMixer, "MetaOp_CreateAnimMixer - d_bool",
                    &CreateAnimMixer<d_bool>);
    Install<String>(string, MetaOp_CreateAnimMixer, "MetaOp_CreateAnimMixer - String",
                    &CreateAnimMixer<String>);
    Install<Color>(color, MetaOp_CreateAnimMixer, "MetaOp_CreateAnimMixer - Color", &CreateAnimMixer<Color>);
}
