#pragma once
// An exchange without a chore, played line after line on one controller of its own: each line gets
// a subtitle, its voice when a voice file named after the line exists (else a time taken from the
// length of its text) and its lip-sync animation on the speaking agent. When the last line is over
// it tells the dialog instance that the exchange has ended.
#include <cstdint>

#include "chore/PlaybackController.h"
#include "core/DCArray.h"
#include "core/Ptr.h"
#include "dialog/LanguageResource.h"
#include "resource/Handle.h"
#include "script/Periodic.h"

class DialogExchange;
class Subtitle;

class TimedText : public Periodic {
public:
    TimedText(int32_t dialogInstanceID, Ptr<DialogExchange> exchange);
    ~TimedText() override;

    void Update() override;
    void OnPlaybackComplete(PlaybackController *controller);
    // Ends the current line's subtitle and drops the remaining lines.
    void Skip();

    int32_t GetDialogInstanceID() const { return mDialogInstanceID; }
    bool IsDone() const { return mbDone; }
    Subtitle *GetSubtitle() const { return mpSubtitle; }
    PlaybackController *GetController() const { return mpController; }

private:
    void ClearLines();
    void PlayLine(LanguageResource *line);

    Ptr<PlaybackController> mpController;
    Subtitle *mpSubtitle = nullptr;
    // The lines still to play, each held through its record's own handle, which keeps its language
    // database loaded; an empty handle for a line without a record.
    DCArray<Handle<LanguageResource>> mLines;
    int32_t mLineCount = 0;
    bool mbNext = false;
    int32_t mDialogInstanceID = -1;
    int32_t mFirstTextLine = -1;
    int32_t mLastTextLine = -1;
    bool mbDone = false;
    // The index of the first remaining entry of mLines.
    int32_t mFront = 0;
};
