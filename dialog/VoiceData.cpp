/*
 * Loads, checks and writes voice resources and hands them to the sounds that play them. Reading a
 * stream fills the header members, validates them with Check and records the file name and packet
 * offset, which LoadPackets later uses to fetch the bytes. Archiving loads those bytes, enciphers
 * selected packets in place and marks the data encrypted, and a following write puts out the same
 * buffer. mpPacketBytes is null until the packets have been read whole, and the writing code
 * relies on that.
 */
#include "dialog/VoiceData.h"

#include <speex/speex.h>

#include <cmath>
#include <cstring>

#include "chore/ChoreAgentInst.h"
#include "chore/ChoreResource.h"
#include "core/ConsoleBase.h"
#include "dialog/VoiceSound.h"
#include "meta/Blowfish.h"
#include "meta/MetaFileSystem.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaOperationDescription.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/FileInterface.h"
#include "resource/ResourceCaches.h"

RESOURCE_CACHE(VoiceData, "vox");

VoiceData::VoiceData() = default;

VoiceData::~VoiceData() {
    delete[] mpPacketBytes;
}

// Positions 0, 40 and 95 with 130 bytes in all give sizes 40, 55 and 35. Positions that run
// backwards give 0 instead of a negative size.
int32_t VoiceData::GetPacketSize(int32_t index) const {
    if (index < 0 || index >= mPacketPositions.mSize)
        return 0;
    const int32_t end = index + 1 < mPacketPositions.mSize ? mPacketPositions.mpStorage[index + 1] : mAllPacketsSize;
    const int32_t size = end - mPacketPositions.mpStorage[index];
    return size > 0 ? size : 0;
}

bool VoiceData::IsEncipheredPacket(int32_t index) const {
    // A packet of exactly 8 bytes stays plain, as the comparison is strict; CipherPacket applies
    // the same limit.
    return mbEncrypted && index % kCipherPacketInterval == 0 && GetPacketSize(index) > kCipherBlock;
}

// Does not look at mbEncrypted, since archiving calls it while the flag is still false. A caller
// that deciphers has to ask IsEncipheredPacket or the flag first.
void VoiceData::CipherPacket(int32_t index, uint8_t *bytes, int32_t length, bool encipher) const {
    if (!bytes || index % kCipherPacketInterval != 0 || length <= kCipherBlock)
        return;
    Blowfish cipher;
    cipher.Initialize();
    // Rounds down to whole blocks: a packet of 45 bytes has 40 covered and its last 5 left plain.
    const int32_t covered = length - length % kCipherBlock;
    if (encipher)
        cipher.Encrypt(bytes, covered);
    else
        cipher.Decrypt(bytes, covered);
}

// Replaces whatever the buffer held, including packets enciphered in place, with the bytes of the
// file. On failure the pointer ends null, so a partly filled buffer is never kept.
bool VoiceData::LoadPackets() {
    delete[] mpPacketBytes;
    // At least one byte is allocated, so data with no packets still gets a non-null pointer and
    // counts as loaded.
    mpPacketBytes = new uint8_t[mAllPacketsSize > 0 ? mAllPacketsSize : 1]();
    FileInterface *file = MetaFileSystem::Get().Open(mFileName, "rb");
    if (!file)
        file = MetaFileSystem::Get().Open(String::GetFileName(mFileName), "rb");
    if (!file) {
        delete[] mpPacketBytes;
        mpPacketBytes = nullptr;
        return false;
    }
    // A failed seek leaves the count at 0, which the comparison below treats as a short read
    // unless there are no packet bytes to read.
    int32_t got = 0;
    if (file->Seek(mPacketOffset, FileInterface::kSeekBegin))
        got = file->Read(mpPacketBytes, mAllPacketsSize);
    file->Close();
    if (got == mAllPacketsSize)
        return true;
    delete[] mpPacketBytes;
    mpPacketBytes = nullptr;
    return false;
}

MetaClassDescription *VoiceData::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<VoiceData>([](MetaClassDescription &description) {
        description.mpExt = "vox";
        description.mpDescription = "Voice File";
        static MetaOperationDescription serialize, length, archive;
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &VoiceData::MetaOperation_Serialize);
        MetaHelpers::InstallOperation(description, length, MetaOp_GetLengthID, &VoiceData::MetaOperation_GetLength);
        static MetaOperationDescription addToChore, addToAgentInst;
        MetaHelpers::InstallOperation(description, addToChore, Meta_AddToChore, &VoiceData::MetaOperation_AddToChore);
        MetaHelpers::InstallOperation(description, addToAgentInst, MetaOp_AddToChoreAgentInst,
                                      &VoiceData::MetaOperation_AddToChoreAgentInst);
        MetaHelpers::InstallOperation(description, archive, MetaOp_PrepareToArchive,
                                      &VoiceData::MetaOperation_PrepareToArchive);
        static MetaHelpers::MemberStorage<d_bool> encrypted;
        static MetaHelpers::MemberStorage<float> length_;
        static MetaHelpers::MemberStorage<int32_t> allSize, packetSamples, sampleRate, mode;
        static MetaHelpers::MemberStorage<DArray<int32_t>> positions;
        MetaHelpers::AddMember(description, encrypted, "mbEncrypted",
                               MetaHelpers::MemberOffset<VoiceData>(&VoiceData::mbEncrypted));
        MetaHelpers::AddMember(description, length_, "mLength", MetaHelpers::MemberOffset<VoiceData>(&VoiceData::mLength));
        MetaHelpers::AddMember(description, allSize, "mAllPacketsSize",
                               MetaHelpers::MemberOffset<VoiceData>(&VoiceData::mAllPacketsSize));
        MetaHelpers::AddMember(description, packetSamples, "mPacketSamples",
                               MetaHelpers::MemberOffset<VoiceData>(&VoiceData::mPacketSamples));
        MetaHelpers::AddMember(description, sampleRate, "mSampleRate",
                               MetaHelpers::MemberOffset<VoiceData>(&VoiceData::mSampleRate));
        MetaHelpers::AddMember(description, mode, "mMode", MetaHelpers::MemberOffset<VoiceData>(&VoiceData::mMode));
        MetaHelpers::AddMember(description, positions, "mPacketPositions",
                               MetaHelpers::MemberOffset<VoiceData>(&VoiceData::mPacketPositions));
    });
}

// Answers with the header's length, so no packet has to be read or decoded.
void VoiceData::MetaOperation_GetLength(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                        void *pArgs) {
    if (pObj && pArgs)
        *static_cast<float *>(pArgs) = static_cast<VoiceData *>(pObj)->mLength;
}

int32_t VoiceData::ModeFrameSize(int32_t mode) {
    // The range check protects the index into speex_mode_list. Speex gives 160 samples for
    // narrowband, mode 0, and 320 for wideband, mode 1.
    if (mode < 0 || mode >= SPEEX_NB_MODES)
        return 0;
    int frameSize = 0;
    if (speex_mode_query(speex_mode_list[mode], SPEEX_MODE_FRAME_SIZE, &frameSize) != 0)
        return 0;
    return frameSize;
}

// Runs with the stream just behind the header, so the bytes left in it are the room for packets.
// The tests form a chain in which the first failure names the problem and later ones may rely on
// earlier ones, as the frame size lookup does on a valid mode.
bool VoiceData::Check(MetaStream &stream) const {
    const char *problem = nullptr;
    if (mMode < 0 || mMode >= SPEEX_NB_MODES)
        problem = "names no Speex mode";
    else if (mSampleRate <= 0 || mSampleRate > kHighestRate || mPacketSamples <= 0)
        problem = "has no usable sample rate or packet size";
    else if (mPacketSamples != ModeFrameSize(mMode))
        problem = "has a packet size other than its Speex mode's frame size";
    else if (!std::isfinite(mLength) || mLength < 0.0f || 2.0 * mSampleRate * mLength > kMaxDecodedBytes)
        problem = "has a length no sound buffer can hold";
    else if (mAllPacketsSize < 0 || mAllPacketsSize > stream.GetBytesLeft())
        problem = "has more packet bytes than the file";
    else {
        // Starting from 0 also rejects a negative first position. Equal neighbours are allowed and
        // mean an empty packet; 0, 50, 40 fails at 40.
        int32_t previous = 0;
        for (int32_t i = 0; i < mPacketPositions.mSize && !problem; ++i) {
            const int32_t position = mPacketPositions.mpStorage[i];
            if (position < previous || position > mAllPacketsSize)
                problem = "has packet positions out of order or outside its packets";
            previous = position;
        }
    }
    if (!problem)
        return true;
    if (ConsoleBase *console = ConsoleFor())
        *console << "VoiceData \"" << stream.mName << "\" " << problem << "\n";
    return false;
}

void VoiceData::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs) {
    auto *data = static_cast<VoiceData *>(pObj);
    auto *stream = static_cast<MetaStream *>(pArgs);
    if (!data || !stream)
        return;
    // The described members are handled first in both directions, so the header always precedes
    // the packet bytes in the stream.
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    if (stream->mMode == MetaStream::eMode_Write) {
        // Bytes already in memory are kept, because archiving may have enciphered them. Reading
        // them again would put the file's plain packets under a header that says encrypted.
        if (!data->mpPacketBytes)
            data->LoadPackets();
        if (data->mAllPacketsSize > 0)
            stream->serialize_bytes(data->mpPacketBytes, data->mAllPacketsSize);
        return;
    }
    if (stream->HasFailed())
        return;
    // The name and offset below are recorded only for a header that passed, so LoadPackets is not
    // pointed at packets that do not fit the file.
    if (!data->Check(*stream)) {
        stream->Fail("voice header");
        return;
    }
    // The packets stay in the file; a voice reads them from there, through the file system by the
    // name the stream was opened with, which finds archived files too.
    data->mFileName = stream->mName;
    // The position right behind the header is where the first packet starts; mPacketPositions
    // count from here.
    data->mPacketOffset = stream->GetPos();
}

void VoiceData::MetaOperation_PrepareToArchive(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                               void *) {
    auto *data = static_cast<VoiceData *>(pObj);
    // Enciphering twice would garble the packets for a reader that deciphers once, so data already
    // marked is left alone.
    if (!data || data->mbEncrypted)
        return;
    if (ConsoleBase *console = ConsoleFor())
        *console << "Encrypting \"" << String::GetFileName(data->mFileName) << "\"\n";
    // Packets that cannot be read whole are left as they are, and the data stays plain.
    if (!data->LoadPackets()) {
        if (ConsoleBase *console = ConsoleFor())
            *console << "Encrypting \"" << String::GetFileName(data->mFileName) << "\": the packets cannot be read\n";
        return;
    }
    // Steps straight from one candidate to the next: 130 packets visit indices 0, 64 and 128.
    for (int32_t i = 0; i < data->GetPacketCount(); i += kCipherPacketInterval) {
        const int32_t size = data->GetPacketSize(i);
        if (size > kCipherBlock)
            data->CipherPacket(i, data->mpPacketBytes + data->mPacketPositions.mpStorage[i], size, true);
    }
    // Set last, so the flag is true only once every chosen packet has been enciphered.
    data->mbEncrypted = true;
}

void VoiceData::MetaOperation_AddToChore(void *pObj, const MetaClassDescription *pClass, const MetaMemberDescription *pMember,
                                   void *pArgs) {
    DefaultMetaOperation_AddToChore(pObj, pClass, pMember, pArgs);
}

void VoiceData::MetaOperation_AddToChoreAgentInst(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                            void *pArgs) {
    auto *instance = static_cast<ChoreAgentInst *>(pArgs);
    PlaybackController *controller = instance ? instance->mpResourceController.get() : nullptr;
    // Without a resource controller there is nothing to time the sound or to hang it on, so none
    // is created.
    if (!pObj || !controller)
        return;
    // Each call makes a new sound, so several chore instances can play the same voice data, each
    // under its own controller.
    auto *sound = new VoiceSound();
    sound->SetVoiceData(static_cast<VoiceData *>(pObj));
    sound->SetPlaybackController(controller);
    controller->AddObjDataAnon(sound);
}
