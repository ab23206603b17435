#pragma once
// Posting of confirmed remittances to the accounting library, made safe like the posting of
// invoices (accounting/AsentarConta.h): the intent (ASIENTOSENCURSO, document "REM") is
// committed before the library is called; the entry's code is written into REMESA.ASIENTO in
// the transaction that deletes the intent; a new entry whose write-back fails is undone; an
// intent left behind is finished on the next run by finding the remittance's entry in the
// accounting database, never by posting again.
#include <QDate>
#include <QString>
#include <functional>

#include "core/Empresa.h"
#include "db/RecordSet.h"

namespace db {
class Connection;
}

class TAsentadorRemesas {
public:
    TAsentadorRemesas(db::Connection& conexion, const TAjustesEmpresa& empresa);

    // Posts the stored remittance (rewriting its entry when it has one) and writes the entry's
    // code into it; returns the code. Throws EVelmora with the reason. With `soloNueva` a
    // remittance posted meanwhile is refused instead of being posted again.
    int Asienta(int codigo, bool soloNueva = false);
    // Finishes the remittance postings of the company left between the library and the
    // write-back; returns how many got their entry's code. A failure is thrown.
    int ReparaPendientes();

    // Tests only: runs between the posting and the write-back.
    static void EstableceInterrupcion(std::function<void()> interrupcion);

    // The remittance with its bank's sub-account, and its movements, as the builder reads them.
    static QString SqlRemesa();
    static QString SqlCobros();

private:
    int asienta(int codigo, bool reparar, bool soloNueva, const QString& empresaContable, int ejercicio);

    db::Connection& conexion_;
    TAjustesEmpresa empresa_;
    db::RecordSet remesa_, cobros_;
};

// The remittances still to post, as the posting window uses them.
class TDMContaRemesas {
public:
    TDMContaRemesas(db::Connection& conexion, const TAjustesEmpresa& empresa);

    // Earliest and latest charge date of the company's unposted remittances, whatever their
    // state (null dates when there is none).
    struct Rango {
        QDate MinFecha, MaxFecha;
        int Pendientes = 0;
    };
    Rango RangoPendientes();

    // Confirmed (ESTADO 2) unposted remittances whose charge date lies in the range (both
    // included; no date condition without `desde`), ordered by code, with DESTINOSUBCUENTA.
    db::RecordSet& Remesas() { return remesas_; }
    void AbreRemesas(const QDate& desde, const QDate& hasta);
    void Cierra() { remesas_.close(); }

    // Posts every row of the open query, one committed remittance at a time; a failing one is
    // reported through `error` as "Remesa " + code + ":  " + reason and the run goes on; one
    // posted meanwhile (or repaired by the run's first step) is skipped. `paso` follows each
    // remittance. Returns how many were posted.
    int Contabiliza(const std::function<void(const QString&)>& error, const std::function<void()>& paso = {});

private:
    bool yaContabilizada(int codigo);

    db::Connection& conexion_;
    TAjustesEmpresa empresa_;
    db::RecordSet remesas_;
};
