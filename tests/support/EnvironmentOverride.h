// Environment variables changed for the life of an object, for tests that
// run the real session components in their own environment.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace tokinoe::test {

// Sets environment variables for the life of the object.
class EnvironmentOverride {
public:
    void Set(const std::string& name, const std::string& value)
    {
        Remember(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name)
    {
        Remember(name);
        unsetenv(name.c_str());
    }
    ~EnvironmentOverride()
    {
        for (const auto& [name, value] : Saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    void Remember(const std::string& name)
    {
        if (!Saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            Saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
    }
    std::map<std::string, std::optional<std::string>> Saved_;
};

}  // namespace tokinoe::test
