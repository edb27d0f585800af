#pragma once
// Puts environment variables back as a test found them (set to their value, or unset).
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class EnvironmentGuard {
public:
    EnvironmentGuard(std::initializer_list<const char *> names) {
        for (const char *name : names) {
            const char *value = std::getenv(name);
            mSaved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~EnvironmentGuard() {
        for (const auto &[name, value] : mSaved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    EnvironmentGuard(const EnvironmentGuard &) = delete;
    EnvironmentGuard &operator=(const EnvironmentGuard &) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};
