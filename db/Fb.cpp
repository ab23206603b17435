/*
 * Gives access to the process-wide Firebird interfaces and turns the engine's status vectors into
 * Error exceptions. Status supplies the wrapper passed to an API call; check() then throws what
 * errorFrom() builds from the code list and the formatted text.
 */
#include "db/Fb.h"

#include <QMutex>

namespace db::fb {

using namespace Firebird;

IMaster* master()
{
    static IMaster* m = fb_get_master_interface();
    return m;
}

IUtil* util()
{
    static IUtil* u = master()->getUtilInterface();
    return u;
}

IProvider* provider()
{
    static IProvider* p = master()->getDispatcher();
    return p;
}

Status::Status() : status_(master()->getStatus()), wrapper_(status_) {}

Status::~Status()
{
    status_->dispose();
}

bool Status::failed() const
{
    return (const_cast<CheckStatusWrapper&>(wrapper_).getState() & IStatus::STATE_ERRORS) != 0;
}

void Status::check(const char* context)
{
    if (failed()) {
        // Build the error before init() wipes the status; the wipe leaves this Status ready for
        // another call.
        Error e = errorFrom(&wrapper_, context);
        wrapper_.init();
        throw e;
    }
}

Error errorFrom(IStatus* status, const char* context)
{
    std::vector<int> codes;
    const intptr_t* v = status->getErrors();
    while (v && *v != isc_arg_end) {
        const intptr_t kind = v[0];
        if (kind == isc_arg_gds) {
            codes.push_back(static_cast<int>(v[1]));
            v += 2;
        } else if (kind == isc_arg_cstring) {
            // A counted string takes three slots (tag, length, pointer) and other entries two; a
            // wrong step would read data as a tag.
            v += 3;
        } else {
            v += 2;
        }
    }
    char buf[4096];
    const unsigned len = util()->formatStatus(buf, sizeof buf, status);
    QString text = QString::fromUtf8(buf, static_cast<int>(std::min<unsigned>(len, sizeof buf)));
    if (context && *context)
        text = QString::fromUtf8(context) + QStringLiteral(":\n") + text;
    return Error(text, std::move(codes));
}

} // namespace db::fb
