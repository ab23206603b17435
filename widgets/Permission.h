#pragma once
// Whether the session's user may do something, for windows and their actions.
#include <QString>

class TContextoSesion;

namespace widgets {

// The session asked (not owned); none: the program's main data module's, when there is one.
void setPermissionSession(TContextoSesion* session);
// The session windows work in: the one set, else the main data module's; null without either.
TContextoSesion* windowSession();
// An empty permission is always granted; without any session everything is.
bool allowed(const QString& permission);

} // namespace widgets
