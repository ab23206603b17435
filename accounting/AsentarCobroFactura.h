#pragma once
// Posting of the collection of one issued invoice (entry kind CC) with the safety of the invoice
// postings: the intent (ASIENTOSENCURSO, document COB) is committed before the accounting library
// is called; the entry's code is written into the invoice in the transaction that deletes the
// intent; a new entry whose code cannot be written is undone; an intent left behind is repaired
// by finding the invoice's collection entry, never by posting again.
#include <QDate>
#include <functional>

#include "core/Empresa.h"

namespace db {
class Connection;
}

class TAsentadorCobroFactura {
public:
    TAsentadorCobroFactura(db::Connection& conexion, const TAjustesEmpresa& empresa);

    // Stores the collection date and own bank in the invoice, posts its collection dated
    // `fechaCobro` (fiscal year of that date) and writes the entry's code into ASIENTOCOBRO;
    // returns the code. An invoice not stored, or whose collection is already posted, is
    // refused; every refusal and failure is thrown (EVelmora) with the reason.
    int Asienta(int ano, const QString& serie, int numero, const QDate& fechaCobro, int cuentaBanco);
    // Finishes the collection postings of the company left between the library and the
    // write-back; returns how many invoices got their entry's code.
    int ReparaPendientes();

    // Tests only: runs between the posting and the write-back.
    static void EstableceInterrupcion(std::function<void()> interrupcion);

private:
    int escribe(int ano, const QString& serie, int numero, int asiento);

    db::Connection& conexion_;
    TAjustesEmpresa empresa_;
};

// "Ato. cobro" of the invoice window: the posting above; a failure is shown in the error box
// "Ha ocurrido un error creando el apunte de cobro:" + reason, and 0 returned.
int AsentarCobroFactura(db::Connection& conexion, const TAjustesEmpresa& empresa, int ano, const QString& serie, int numero,
                        const QDate& fechaCobro, int cuentaBanco);
