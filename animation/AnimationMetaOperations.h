#pragma once
// The per-type meta operations by which code that knows a value type only through its class
// description creates a mixer (7) or an empty keyframed curve (8) of that type. Each is called
// with no object and as argument the address of a null AnimationValueInterfaceBase pointer, which
// receives the new value; the caller owns it. Types without the operation leave the pointer null.
// Installed once by the engine's start-up, keyframed curves first, then mixers.
void RegisterCreateKeyFramedValueMetaOps();
void RegisterCreateAnimMixerMetaOps();
