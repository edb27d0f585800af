#pragma once
// An author's sounds made into the engine's: an Ogg Vorbis or wave file into an ".aud" sound, and
// speech (a wave file) into a ".vox" voice line (Speex narrowband, its packets enciphered as the
// game reads them). The sample game's tool and the content converter share these steps.
#include <string>

namespace SoundImport {

// Ogg Vorbis (kept as it is, once decoded whole: its true length is the sound's) or ".wav" (PCM,
// mixed to one channel and encoded) into an ".aud" file, at the rates and lengths the engine plays,
// read back through the engine's reader before it takes the output's place. False, with a message
// on stderr naming the file and what is wrong with it, when the source is missing, damaged, of
// another kind or beyond what the engine plays, or the output cannot be written.
bool ConvertSound(const std::string &source, const std::string &output);

// A PCM wave file of speech into a ".vox" voice line at 8 kHz; false, with a message, as above.
bool ConvertVoice(const std::string &speech, const std::string &output);

} // namespace SoundImport
