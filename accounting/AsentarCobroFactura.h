#pragma once
// Posting of the collection of one issued invoice (entry kind CC) through the safe posting of
// accounting/AsentarConta.h: the intent (ASIENTOSENCURSO, document COB) is committed before the
// accounting library is called; the entry's code is written into the invoice in the transaction
// that deletes the intent; a new entry whose code cannot be written is undone; an intent left
// behind is repaired by finding the invoice's collection entry, never by posting again.
#include <QDate>
#include <functional>

#include "core/Empresa.h"

namespace db {
class Connection;
}
struct TIntentoAsiento;

class TAsentadorCobroFactura {
public:
    TAsentadorCobroFactura(db::Connection& conexion, const TAjustesEmpresa& empresa);

    // Stores the collection date and own bank in the invoice, posts its collection dated
    // `fechaCobro` (fiscal year of that date) and writes the entry's code into ASIENTOCOBRO;
    // returns the code. An invoice not stored, or whose collection is already posted, is
    // refused; every refusal and failure is thrown (EVelmora) with the reason.
    int Asienta(int ano, const QString& serie, int numero, const QDate& fechaCobro, int cuentaBanco);
    // Finishes the postings of the company left between the library and the write-back (every
    // kind, TAsentadorFacturas::ReparaPendientes); returns how many documents got their code.
    int ReparaPendientes();
    // Finishes one collection's intent: writes the entry found back, or drops the intent when
    // there is none or the invoice is gone; returns the code written (0 none).
    int Repara(const TIntentoAsiento& intento);

    // Tests only: runs between the posting and the write-back.
    static void EstableceInterrupcion(std::function<void()> interrupcion);

private:
    int asienta(const TIntentoAsiento& intento, const QDate& fechaCobro, int cuentaBanco, bool reparar);

    db::Connection& conexion_;
    TAjustesEmpresa empresa_;
};

// "Ato. cobro" of the invoice window: the posting above; a failure is shown in the error box
// "Ha ocurrido un error creando el apunte de cobro:" + reason, and 0 returned.
int AsentarCobroFactura(db::Connection& conexion, const TAjustesEmpresa& empresa, int ano, const QString& serie, int numero,
                        const QDate& fechaCobro, int cuentaBanco);
