#pragma once
// Sets or clears an environment variable for one scope, and puts the old value back after it.

#include <cstdlib>
#include <optional>
#include <string>

class CScopedEnvironment {
public:
    // A null value clears the variable.
    CScopedEnvironment(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    CScopedEnvironment(const char* name, const std::optional<std::string>& value)
        : CScopedEnvironment(name, value ? value->c_str() : nullptr)
    { }
    ~CScopedEnvironment()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    CScopedEnvironment(const CScopedEnvironment&) = delete;
    CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};
