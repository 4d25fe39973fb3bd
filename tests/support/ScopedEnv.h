#pragma once
// Sets (or removes) one environment variable for as long as it lives, then puts back what
// was there before, so that a test leaves the environment of the tests after it alone.

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <string>

namespace krv9::test {

class ScopedEnv {
public:
    // `value` nullopt removes the variable.
    ScopedEnv(const char* name, std::optional<QByteArray> value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_.c_str(), old_);
        else
            qunsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_;
    QByteArray old_;
};

} // namespace krv9::test
