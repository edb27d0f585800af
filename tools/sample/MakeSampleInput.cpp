// Writes the sample game's input mapper "game.imap" through the engine's own writer: Escape quits,
// the number keys take a conversation's choices, and the left mouse button walks or talks.
//
//   MakeSampleInput FOLDER
#include <cstdio>
#include <string>

#include "core/ConsoleBase.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "meta/PerformMetaOperation.h"
#include "script/InputMapper.h"
#include "tools/SampleToolSetup.h"

namespace {

constexpr InputCode kEscape = static_cast<InputCode>(27); // keys are their virtual-key codes
constexpr InputCode kOne = static_cast<InputCode>('1');
constexpr int32_t kChoiceKeys = 9;

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSampleInput FOLDER\n");
        return 2;
    }
    const SampleToolSetup setup(SAMPLE_INPUT_NAME_TABLE);

    const std::string folder = SampleToolSetup::Folder(argv[1]);
    bool ok = false;
    {
        InputMapper mapper;
        mapper.mName = "game.imap";
        mapper.AddEvent(kEscape, InputMapper::eEvent_Down, String("OnEscape"));
        for (int32_t i = 0; i < kChoiceKeys; ++i)
            mapper.AddEvent(static_cast<InputCode>(kOne + i), InputMapper::eEvent_Down, String("OnNumberKey"));
        mapper.AddEvent(eInputCode_MouseLeftButton, InputMapper::eEvent_Down, String("OnClick"));

        MetaStream stream;
        if (stream.Open(String((folder + "game.imap").c_str()), MetaStream::eMode_Write)) {
            PerformMetaOperation(&mapper, MetaClassDescription_Typed<InputMapper>::GetMetaClassDescription(), nullptr,
                                 MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
            ok = !stream.HasFailed() && stream.Close();
        }
    }
    std::printf("%s game.imap\n", ok ? "wrote" : "could not write");
    gpConsole = nullptr;
    return ok ? 0 : 1;
}
