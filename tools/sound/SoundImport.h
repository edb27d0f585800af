#pragma once
// An author's sounds made into the engine's: an Ogg Vorbis or wave file into an ".aud" sound, and
// speech (a wave file) into a ".vox" voice line (Speex narrowband, its packets enciphered as the
// game reads them). The sample game's tool and the content converter share these steps.
#include <string>

namespace SoundImport {

// Ogg Vorbis (kept as it is) or ".wav" (PCM, mixed to one channel and encoded) into an ".aud" file.
// False, with a message on stderr naming the file and what is wrong with it, when the source is
// missing, damaged or of another kind, or the output cannot be written.
bool ConvertSound(const std::string &source, const std::string &output);

// A PCM wave file of speech into a ".vox" voice line at 8 kHz; false, with a message, as above.
bool ConvertVoice(const std::string &speech, const std::string &output);

} // namespace SoundImport
