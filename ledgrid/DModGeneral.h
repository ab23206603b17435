#pragma once
// The connection module of one call: the accounting database, opened from the settings (or
// from explicit parameters), and the company context the call works on.
#include <QString>
#include <memory>

#include "db/Connection.h"
#include "ledgrid/ContextoEmpresa.h"

namespace db { class Transaction; }

class TDMGeneral {
public:
    // Opens the database from the settings. A failure is logged and, with `mensajes`, shown at
    // once with its reason; the module then exists with the database closed.
    explicit TDMGeneral(bool mensajes);
    // Opens the database with these parameters; throws on failure.
    explicit TDMGeneral(const db::ConnectionParams& parametros);
    ~TDMGeneral();
    TDMGeneral(const TDMGeneral&) = delete;
    TDMGeneral& operator=(const TDMGeneral&) = delete;

    bool conectada() const { return db_.isOpen(); }
    // Why the database is closed (empty when it is open).
    const QString& errorConexion() const { return error_; }
    // Throws, with the reason, when the database is not open.
    void exigeConexion() const;

    db::Connection& DBGeneral() { return db_; }
    // The read-only, read-committed transaction every look-up of the call shares: it sees each
    // commit at once, and the call starts one transaction instead of one per look-up.
    db::Transaction& Lectura();
    ContextoEmpresa& contexto() { return contexto_; }
    const ContextoEmpresa& contexto() const { return contexto_; }

private:
    db::Connection db_;
    std::unique_ptr<db::Transaction> lectura_; // ends before the connection closes
    ContextoEmpresa contexto_;
    QString error_;
};
