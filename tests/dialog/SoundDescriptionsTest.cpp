#include <string>
#include <utility>
#include <vector>

#include "dialog/AudioData.h"
#include "dialog/AudioSound.h"
#include "dialog/VoiceData.h"
#include "tests/dialog/SoundFixture.h"

namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

// Name and engine type name of every registered member, in list order.
Members MembersOf(MetaClassDescription *description) {
    Members members;
    for (MetaMemberDescription *m = description->mpFirstMember; m; m = m->mpNextMember)
        members.emplace_back(m->mpName, m->GetMemberClassDescription()->mpTypeName);
    return members;
}

TEST_F(SoundFixture, AudioAndVoiceDataRegisterTheirStoredLayouts) {
    MetaClassDescription *audio = MetaClassDescription_Typed<AudioData>::GetMetaClassDescription();
    EXPECT_STREQ(audio->mpTypeName, "class AudioData");
    EXPECT_STREQ(audio->mpExt, "aud");
    EXPECT_STREQ(audio->mpDescription, "Audio File");
    EXPECT_EQ(MembersOf(audio), (Members{{"mFilename", "class String"},
                                         {"mLength", "float"},
                                         {"mbStreamed", "d_bool"},
                                         {"mDataFormat", "int"},
                                         {"mBytesPerSecond", "int"},
                                         {"mDSBufferBytes", "int"},
                                         {"mStreamInfo", "class AudioData::Streamed"}}));
    EXPECT_EQ(MembersOf(MetaClassDescription_Typed<AudioData::Streamed>::GetMetaClassDescription()),
              (Members{{"mStreamRegionSize", "int"}, {"mStreamBufferSecs", "float"}}));

    MetaClassDescription *voice = MetaClassDescription_Typed<VoiceData>::GetMetaClassDescription();
    EXPECT_STREQ(voice->mpTypeName, "class VoiceData");
    EXPECT_STREQ(voice->mpExt, "vox");
    EXPECT_STREQ(voice->mpDescription, "Voice File");
    EXPECT_EQ(MembersOf(voice), (Members{{"mbEncrypted", "d_bool"},
                                         {"mLength", "float"},
                                         {"mAllPacketsSize", "int"},
                                         {"mPacketSamples", "int"},
                                         {"mSampleRate", "int"},
                                         {"mMode", "int"},
                                         {"mPacketPositions", "class DArray<int>"}}));
    for (int32_t id : {MetaOp_Serialize, MetaOp_GetLengthID})
        EXPECT_NE(audio->mMetaOperations[id], nullptr) << id;
    for (int32_t id : {MetaOp_Serialize, MetaOp_GetLengthID, MetaOp_PrepareToArchive})
        EXPECT_NE(voice->mMetaOperations[id], nullptr) << id;

    MetaClassDescription *sound = MetaClassDescription_Typed<AudioSound>::GetMetaClassDescription();
    const Members soundMembers = MembersOf(sound);
    ASSERT_EQ(soundMembers.size(), 2u);
    EXPECT_EQ(soundMembers[0].first, "mpData");
    EXPECT_EQ(soundMembers[1].first, "mpController");
    EXPECT_NE(sound->mpFirstMember->mFlags & MetaMemberDescription::kNotSerialized, 0u);
}

} // namespace
