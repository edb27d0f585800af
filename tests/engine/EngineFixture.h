#pragma once
// An engine started in a scratch folder (the program directory, where "prefs.prop" is made) with its
// message boxes answered by the test, shut down at the end. Under Xvfb the game window is a real
// window; without a display it is headless.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ConsoleBase.h"
#include "core/TextBuffer.h"
#include "engine/GameEngine.h"
#include "engine/GameEngineObjects.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "support/OwnNameTable.h"
#include "meta/PerformMetaOperation.h"
#include "resource/PropertySet.h"
#include "platform/Cocoa/AlertPanel.h"
#include "tests/support/PrefsSandbox.h"

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The game thread turns the type-name table on before the engine starts.
        NameTable::SetFileName(OwnNameTable());
        NameTable::Enable();
        Cocoa::AlertPanel::SetTestHook([this](const Cocoa::AlertPanel &panel) {
            mBoxes.push_back(panel.Title() + ": " + panel.Message());
            return Cocoa::AlertPanel::kDefault;
        });
    }
    void TearDown() override {
        GameEngine_Shutdown();
        Cocoa::AlertPanel::SetTestHook({});
    }

    static void Start() { GameEngine_Initialize(); }

    // Writes a property set file before the engine starts; fill sets its keys.
    template <class Fill> static void WritePropertySet(const std::string &name, Fill fill) {
        RegisterIntrinsicSerializers();
        PropertySet set;
        fill(set);
        MetaStream stream;
        ASSERT_TRUE(stream.Open(String(name.c_str()), MetaStream::eMode_Write));
        PerformMetaOperation(&set, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(),
                             nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        ASSERT_TRUE(stream.Close());
    }

    // The console's lines so far.
    static std::vector<std::string> ConsoleLines() {
        std::vector<std::string> lines;
        if (!gpConsole)
            return lines;
        const TextBuffer &buffer = gpConsole->mTextBuffer;
        for (const TextBuffer::Line *line = buffer.FirstLine(); line; line = buffer.NextLine(line))
            lines.emplace_back(line->Text());
        return lines;
    }

    PrefsSandbox mSandbox;
    std::vector<std::string> mBoxes;
};
