#pragma once
// Posting of remittances (entry kind RE) through the safe posting of accounting/AsentarConta.h:
// the intent (ASIENTOSENCURSO, document "REM", year 0, no series, the remittance's code) is
// committed before the library is called; the entry's code is written into REMESA.ASIENTO in the
// transaction that deletes the intent; a new entry whose write-back fails is undone; an intent
// left behind is finished by the next repair, which finds the remittance's entry in the
// accounting database, never by posting again.
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "core/Empresa.h"
#include "db/RecordSet.h"

namespace db {
class Connection;
}
struct TIntentoAsiento;

class TAsentadorRemesas {
public:
    TAsentadorRemesas(db::Connection& conexion, const TAjustesEmpresa& empresa);

    // Posts the stored remittance (rewriting its entry when it has one) and writes the entry's
    // code into it; returns the code. Throws EVelmora with the reason. With `soloNueva` a
    // remittance posted meanwhile is refused instead of being posted again.
    int Asienta(int codigo, bool soloNueva = false);
    // The remittance window's posting of the remittance as it is being edited: `remesa` holds
    // CODIGO, FECHACARGO, DESTINO, GASTOS (TOTAL is the sum of the movements), `movimientos`
    // CONTRATIPO, CLICODIGO, VENCIMIENTOS, VENCIMIENTOSCONTRAPARTE, IMPORTE; `actual` is the entry
    // the window holds (0 none), rewritten. Returns the entry's code; the window's save writes it
    // and the next repair drops the intent (or writes the code back when the save never came).
    int ContabilizaRemesa(const QVariantMap& remesa, const QList<QVariantMap>& movimientos, int actual);
    // Undoes entry `asiento` of a remittance posted from its window and never stored (the window
    // was cancelled or its save failed) and drops its intent. A stored remittance, or one without
    // an intent, is left alone.
    void AnulaNoGuardada(int codigo, int asiento);
    // Finishes the postings of the company left between the library and the write-back (every
    // kind, TAsentadorFacturas::ReparaPendientes); returns how many documents got their code.
    int ReparaPendientes();
    // Finishes one remittance's intent; returns the code written (0 none). A remittance not
    // stored (yet) keeps its intent while its entry exists.
    int Repara(const TIntentoAsiento& intento);

    // Tests only: runs between the posting and the write-back.
    static void EstableceInterrupcion(std::function<void()> interrupcion);

    // The remittance with its bank's sub-account, and its movements, as the builder reads them.
    static QString SqlRemesa();
    static QString SqlCobros();

private:
    void abre(int codigo);
    int asienta(const TIntentoAsiento& intento, int previo, bool escribeFuera, bool reparar);

    db::Connection& conexion_;
    TAjustesEmpresa empresa_;
    db::RecordSet remesa_, cobros_;
};
