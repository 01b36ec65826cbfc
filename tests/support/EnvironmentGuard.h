#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {

// Environment variables changed for a test: each one set through the guard gets the value it
// had before back (or is removed again) when the guard goes or restores them, the last set
// first.
class CEnvironmentGuard {
public:
    CEnvironmentGuard() = default;
    CEnvironmentGuard(const CEnvironmentGuard&) = delete;
    CEnvironmentGuard& operator=(const CEnvironmentGuard&) = delete;
    ~CEnvironmentGuard() { restore(); }

    // Sets the variable, or removes it when the value is null.
    void set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    void set(const char* name, const std::string& value) { set(name, value.c_str()); }

    void restore()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
        saved.clear();
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

} // namespace zel::test
