#pragma once
// The main data module: the database session shared by every data module of the program.
#include <QObject>

#include "core/Configuracion.h"
#include "db/Connection.h"

class TDMPrincipal : public QObject {
    Q_OBJECT
public:
    explicit TDMPrincipal(QObject* parent = nullptr);
    ~TDMPrincipal() override;

    // Reads the database settings and connects; failures are shown (and logged) and leave it
    // closed.
    bool Conecta();
    // Connects with settings already read; the password is forgotten once attached.
    bool Conecta(TConfiguracionBD cfg);

    // The settings of the session, without the password.
    TConfiguracionBD Configuracion;
    db::Connection IBCTransportes;

private:
    void MuestraErrorConexion(const QString& causa);
};

// The one instance while it exists (nullptr otherwise).
TDMPrincipal* DMPrincipal();
