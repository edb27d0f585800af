#pragma once
// What a script author is told beside the console's error lines, whose texts stay the game's own:
// where an error whose value is no text was raised and what that value is, and which function a
// failed thread ran and where it was started. Each is a WARNING on the script log, written once per
// place a run. All of it runs only after something failed.
#include <string>

struct lua_State;
class ScriptObject;

class ScriptErrorReport {
public:
    // A message handler for lua_pcall: notes, while the stack that raised it is still there, where
    // a value that is no text was raised; every value goes on unchanged.
    static int NoteRaise(lua_State *L);
    // After a protected call under NoteRaise failed with the value at the index: the warning of a
    // value that is no text, with where it was raised. Nothing for a text.
    static void WarnNoted(lua_State *L, int index);
    // The warning of a failed thread: its function and where it was started, where it failed and,
    // for a value that is no text, what it is. The error value is at that index of L; the record's
    // coroutine is still as the error left it.
    static void WarnThread(lua_State *L, ScriptObject *thread, int errorIndex);
    // Keeps with a thread started from a script the function and line that started it: the
    // function in the thread's table (at that index; it has room for it), the line in the record.
    // Nothing is formatted unless the thread fails.
    static void NoteStarter(lua_State *L, ScriptObject *thread, int table);
    // "nil", "the boolean false", "a table {code = 7}", "a table whose tostring is \"...\"": the
    // value at the index, for the warnings. A __tostring runs protected.
    static void DescribeValue(lua_State *L, int index, std::string &out);
};
