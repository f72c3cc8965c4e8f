#pragma once
// Sets or clears an environment variable for one scope, and puts the old value back after it,
// whatever the scope set meanwhile.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

class CScopedEnvironment {
public:
    // Leaves the value as it is, for the scope to change.
    explicit CScopedEnvironment(std::string name) : name_(std::move(name))
    {
        if (const char* old = std::getenv(name_.c_str()))
            old_ = old;
    }
    // A null value clears the variable.
    CScopedEnvironment(std::string name, const char* value) : CScopedEnvironment(std::move(name))
    {
        if (value)
            setenv(name_.c_str(), value, 1);
        else
            unsetenv(name_.c_str());
    }
    CScopedEnvironment(std::string name, const std::string& value) : CScopedEnvironment(std::move(name), value.c_str())
    { }
    CScopedEnvironment(std::string name, const std::optional<std::string>& value)
        : CScopedEnvironment(std::move(name), value ? value->c_str() : nullptr)
    { }
    ~CScopedEnvironment()
    {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    CScopedEnvironment(const CScopedEnvironment&) = delete;
    CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};
