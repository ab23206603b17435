#pragma once
// Road distances from and to the port of Valencia (table DISTANCIASPUERTOVALENCIA), looked up
// by parts of the origin and destination names.
#include <QList>
#include <QString>

#include "base/Currency.h"

namespace db {
class Transaction;
}
struct TAjustesEmpresa;

struct DistanciaPuerto {
    QString origen, destino, origenUnlocode, destinoUnlocode;
    Currency km;
};

// Rows whose origin contains `origen` and whose destination contains `destino`, ignoring case
// (empty texts match everything), by origin and destination.
QList<DistanciaPuerto> BuscaDistancias(db::Transaction& t, const QString& origen, const QString& destino);

// The search of the distance window: the origin fixed by the company's setting, the count of
// the last search and the distance chosen (0 until one is found or chosen).
class TBusquedaDistancias {
public:
    // Throws EVelmora "Configuración no válida para recuperar kilometraje." for a setting other
    // than 1, 2 or 3.
    TBusquedaDistancias(db::Transaction& t, const TAjustesEmpresa& empresa);
    // The origin the window starts with, and whether the user may change it.
    QString origenInicial() const { return origenInicial_; }
    bool origenFijo() const { return origenFijo_; }

    // Runs the search; Km takes the distance when exactly one row is found.
    void Buscar(const QString& origen, const QString& destino);
    // A row chosen by the user.
    void Elige(int fila);

    const QList<DistanciaPuerto>& Filas() const { return filas_; }
    // The texts of the last search.
    const QString& UltimoOrigen() const { return origen_; }
    const QString& UltimoDestino() const { return destino_; }
    int Cuenta = 0;
    Currency Km;

private:
    db::Transaction* t_;
    QString origenInicial_;
    bool origenFijo_ = false;
    QList<DistanciaPuerto> filas_;
    QString origen_, destino_;
};
