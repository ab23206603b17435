#pragma once
// Tells the modules of one session that a vehicle or a driver was committed (or deleted), so
// that the look-ups they hold are read again. One notifier per session, owned by it.
#include <QObject>

class TContextoSesion;

namespace masterdata {

class TAvisosMaestros : public QObject {
    Q_OBJECT
public:
    // The session's notifier, created on first use.
    static TAvisosMaestros& De(TContextoSesion& sesion);

signals:
    // `transportista`: the owner after the change, 0 when unknown (a deleted vehicle).
    void VehiculoGuardado(int codigo, int transportista);
    void ConductorGuardado(int codigo);

private:
    explicit TAvisosMaestros(QObject* parent) : QObject(parent) {}
};

} // namespace masterdata
