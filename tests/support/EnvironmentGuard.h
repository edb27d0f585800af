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
        for (const auto &[name, value] : mSaved)
            Put(name.c_str(), value ? value->c_str() : nullptr);
    }
    // Sets the variable to the value, or unsets it when the value is null.
    static void Put(const char *name, const char *value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    EnvironmentGuard(const EnvironmentGuard &) = delete;
    EnvironmentGuard &operator=(const EnvironmentGuard &) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};
