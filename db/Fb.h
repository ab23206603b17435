#pragma once
// Internal glue to the Firebird OO API; not for use outside db/.
#include <firebird/Interface.h>

#include "db/Error.h"

namespace db::fb {

Firebird::IMaster* master();
Firebird::IUtil* util();
Firebird::IProvider* provider();

// A status object that throws db::Error after a failed call.
class Status {
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::CheckStatusWrapper* operator&() { return &wrapper_; }
    Firebird::CheckStatusWrapper* get() { return &wrapper_; }
    // Throws when the last call failed; prefix goes before the engine's text.
    void check(const char* context = nullptr);
    bool failed() const;
    void clear() { wrapper_.init(); }

private:
    Firebird::IStatus* status_;
    Firebird::CheckStatusWrapper wrapper_;
};

Error errorFrom(Firebird::IStatus* status, const char* context);

} // namespace db::fb
