#pragma once
// What /proc tells of the machine's processes, for tests that look at the processes a program starts.
// Any process may end while it is read: a file of one reaped after it was opened fails its read with
// ESRCH (which a file stream reports by throwing), so each file is read whole with plain reads, and
// one that cannot be read is a process that is not there.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

class ProcessTable {
public:
    // The file's text, or what was read of it before its process went; empty when it cannot be opened.
    static std::string Read(const std::string &path) {
        std::string text;
        const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0)
            return text;
        char buffer[4096];
        for (;;) {
            const ssize_t got = read(file, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            text.append(buffer, static_cast<size_t>(got));
        }
        close(file);
        return text;
    }

    // The fields of /proc/PID/stat that tests ask for; a process that is not there has state 0.
    struct Stat {
        char state = 0;
        pid_t parent = 0;
        pid_t group = 0;
        // An ended process that waits to be reaped holds nothing (no memory, no descriptor).
        bool Lives() const { return state != 0 && state != 'Z' && state != 'X'; }
    };
    static Stat StatOf(const std::string &process) {
        // "pid (name) state ppid pgrp ...": the name may hold spaces and parentheses, not past the last ')'.
        const std::string text = Read("/proc/" + process + "/stat");
        const size_t nameEnd = text.rfind(')');
        Stat stat;
        int parent = 0, group = 0;
        if (nameEnd == std::string::npos ||
            std::sscanf(text.c_str() + nameEnd + 1, " %c %d %d", &stat.state, &parent, &group) != 3)
            return Stat{};
        stat.parent = parent;
        stat.group = group;
        return stat;
    }
    static Stat StatOf(pid_t pid) { return StatOf(std::to_string(pid)); }

    // Calls `visit(pid, stat)` for each process listed, until it returns true; whether one did.
    template <class Visit> static bool AnyProcess(Visit visit) {
        DIR *processes = opendir("/proc");
        if (!processes)
            return false;
        bool found = false;
        for (const dirent *entry; !found && (entry = readdir(processes)) != nullptr;) {
            if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
                continue;
            const Stat stat = StatOf(entry->d_name);
            found = stat.state != 0 && visit(static_cast<pid_t>(std::atol(entry->d_name)), stat);
        }
        closedir(processes);
        return found;
    }

    static std::vector<pid_t> ChildrenOf(pid_t parent) {
        std::vector<pid_t> children;
        AnyProcess([&](pid_t pid, const Stat &stat) {
            if (stat.parent == parent)
                children.push_back(pid);
            return false;
        });
        return children;
    }

    // The value of a "Name:" line of /proc/PID/status; -1 when there is none.
    static long StatusValue(pid_t pid, const char *name) {
        const std::string status = Read("/proc/" + std::to_string(pid) + "/status");
        const size_t at = status.find(std::string("\n") + name + ":");
        return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + std::strlen(name) + 2, nullptr, 10);
    }
};
