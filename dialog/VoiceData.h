#pragma once
// A spoken line (".vox"): Speex packets behind a small plain meta stream. Loading keeps only the
// header and the packet positions; packets are read from the file when a voice decodes them.
// When the data is protected, every 64th packet (index 0, 64, 128, ...) longer than 8 bytes has
// its whole 8-byte blocks enciphered with the engine's Blowfish key.
#include <cstdint>

#include "core/DArray.h"
#include "core/String.h"
#include "meta/d_bool.h"

class MetaClassDescription;
class MetaMemberDescription;
class MetaStream;

class VoiceData {
public:
    // Packets whose index is a multiple of this are the enciphered ones.
    static constexpr int32_t kCipherPacketInterval = 64;
    static constexpr int32_t kCipherBlock = 8;
    // The largest line a file may describe, in bytes of decoded sound.
    static constexpr double kMaxDecodedBytes = 256.0 * 1024 * 1024;
    // The highest sample rate a line may have.
    static constexpr int32_t kHighestRate = 192000;

    VoiceData();
    ~VoiceData();
    VoiceData(const VoiceData &) = delete;
    VoiceData &operator=(const VoiceData &) = delete;

    int32_t GetPacketCount() const { return mPacketPositions.mSize; }
    // Bytes of packet i: up to the next packet's position, the last one up to the end; 0 outside.
    int32_t GetPacketSize(int32_t index) const;
    // Whether packet i is one of the enciphered ones.
    bool IsEncipheredPacket(int32_t index) const;
    // Enciphers or deciphers the whole 8-byte blocks of packet i in place when it is one of them.
    void CipherPacket(int32_t index, uint8_t *bytes, int32_t length, bool encipher) const;
    // Reads every packet byte from the file into mpPacketBytes; false when the file gives fewer.
    bool LoadPackets();
    // Samples the Speex decoder of the mode writes per packet; 0 for no mode.
    static int32_t ModeFrameSize(int32_t mode);

    static MetaClassDescription *InternalGetMetaClassDescription();
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_GetLength(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    // In a chore: the resource's "time" and "contribution" curves; playing, a VoiceSound of its own
    // under the resource's controller, hanging on that controller as anonymous object data.
    static void MetaOperation_AddToChore(void *pObj, const MetaClassDescription *pClass,
                                         const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_AddToChoreAgentInst(void *pObj, const MetaClassDescription *pClass,
                                                  const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_PrepareToArchive(void *pObj, const MetaClassDescription *pClass,
                                               const MetaMemberDescription *pMember, void *pArgs);

    d_bool mbEncrypted;
    float mLength = 0.0f;
    uint8_t *mpPacketBytes = nullptr;
    int32_t mAllPacketsSize = 0;
    int32_t mPacketSamples = 0;
    int32_t mSampleRate = 0;
    int32_t mMode = 0;
    DArray<int32_t> mPacketPositions;
    // The file the data was read from, and where its packets start in it.
    String mFileName;
    int32_t mPacketOffset = 0;

private:
    // Whether the header read from the stream describes packets that the file can hold and a
    // decoder can play; says what is wrong otherwise.
    bool Check(MetaStream &stream) const;
};
