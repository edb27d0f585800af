/*
 * Compares the registered type descriptions of the audio, voice and sound classes with written-out
 * expectations: type name, file extension, description text, and the members with their types. It
 * works on the descriptions alone and neither loads a sound nor opens a device.
 */
#include <string>
#include <utility>
#include <vector>

#include "dialog/AudioData.h"
#include "dialog/AudioSound.h"
#include "dialog/VoiceData.h"
#include "tests/dialog/SoundFixture.h"
#include "tests/support/MemberList.h"

namespace {

TEST_F(SoundFixture, AudioAndVoiceDataRegisterTheirStoredLayouts) {
    MetaClassDescription *audio = MetaClassDescription_Typed<AudioData>::GetMetaClassDescription();
    EXPECT_STREQ(audio->mpTypeName, "class AudioData");
    EXPECT_STREQ(audio->mpExt, "aud");
    EXPECT_STREQ(audio->mpDescription, "Audio File");
    // The lists hold name and type pairs in order, so a member that is added, renamed, retyped or
    // moved makes the comparison fail.
    EXPECT_EQ(MembersOf(audio), (MemberList{{"mFilename", "class String"},
                                            {"mLength", "float"},
                                            {"mbStreamed", "d_bool"},
                                            {"mDataFormat", "int"},
                                            {"mBytesPerSecond", "int"},
                                            {"mDSBufferBytes", "int"},
                                            {"mStreamInfo", "class AudioData::Streamed"}}));
    // The outer list shows the nested struct only by its type name, so its own members need a
    // separate check.
    EXPECT_EQ(MembersOf(MetaClassDescription_Typed<AudioData::Streamed>::GetMetaClassDescription()),
              (MemberList{{"mStreamRegionSize", "int"}, {"mStreamBufferSecs", "float"}}));

    MetaClassDescription *voice = MetaClassDescription_Typed<VoiceData>::GetMetaClassDescription();
    EXPECT_STREQ(voice->mpTypeName, "class VoiceData");
    EXPECT_STREQ(voice->mpExt, "vox");
    EXPECT_STREQ(voice->mpDescription, "Voice File");
    EXPECT_EQ(MembersOf(voice), (MemberList{{"mbEncrypted", "d_bool"},
                                            {"mLength", "float"},
                                            {"mAllPacketsSize", "int"},
                                            {"mPacketSamples", "int"},
                                            {"mSampleRate", "int"},
                                            {"mMode", "int"},
                                            {"mPacketPositions", "class DArray<int>"}}));
    // Operation ids index the table directly, and a null entry means that the class registered no
    // operation of its own there. Voice data is also expected to have one for archiving.
    for (int32_t id : {MetaOp_Serialize, MetaOp_GetLengthID})
        EXPECT_NE(audio->mMetaOperations[id], nullptr) << id;
    for (int32_t id : {MetaOp_Serialize, MetaOp_GetLengthID, MetaOp_PrepareToArchive})
        EXPECT_NE(voice->mMetaOperations[id], nullptr) << id;

    MetaClassDescription *sound = MetaClassDescription_Typed<AudioSound>::GetMetaClassDescription();
    const MemberList soundMembers = MembersOf(sound);
    // This has to stop the test on a wrong count, because the next lines index both entries.
    ASSERT_EQ(soundMembers.size(), 2u);
    EXPECT_EQ(soundMembers[0].first, "mpData");
    EXPECT_EQ(soundMembers[1].first, "mpController");
    // The first member is mpData, as checked above, and its flag keeps it out of serialization.
    EXPECT_NE(sound->mpFirstMember->mFlags & MetaMemberDescription::kNotSerialized, 0u);
}

} // namespace
