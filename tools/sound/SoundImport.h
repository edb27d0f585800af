#pragma once
// An author's sounds made into the engine's: an Ogg Vorbis or wave file into an ".aud" sound, and
// speech (a wave file) into a ".vox" voice line (Speex narrowband, its packets enciphered as the
// game reads them). The sample game's tool and the content converter share these steps.
#include <string>

namespace SoundImport {

// ".ogg" (Ogg Vorbis, kept as it is) or ".wav" (16-bit PCM, mixed to one channel and encoded) into
// an ".aud" file. False, with a message on stderr, when the source is missing or damaged.
bool ConvertSound(const std::string &source, const std::string &output);

// A 16-bit PCM wave file of speech into a ".vox" voice line at 8 kHz.
bool ConvertVoice(const std::string &speech, const std::string &output);

} // namespace SoundImport
