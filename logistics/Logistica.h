#pragma once
// Logistics files: goods a customer stores in the company's warehouses, with their packages,
// entry and exit prices and the daily stock summary per customer.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <QVariantMap>
#include <memory>

#include "base/Currency.h"
#include "base/Reloj.h"
#include "db/RecordSet.h"
#include "logistics/Registros.h"

struct TAjustesEmpresa;

namespace db {
class Connection;
class Transaction;
}

namespace logistics {

// Price modes of a file (entry and exit) and of a package.
enum ModoPrecio { mpImporte = 0, mpTonelada = 1 };

// Values a new file starts with (the company's choice; the program's own when not set).
struct TDefectosLogistica {
    int PrecioEntradaTipo = mpTonelada;
    Currency PrecioEntrada = Currency::fromRaw(19000);
    int PrecioSalidaTipo = mpTonelada;
    Currency PrecioSalida = Currency::fromRaw(19000);
    int Cliente = 0;                                   // none
    QString BultoDescripcion = QStringLiteral("Bobina");
    int BultoPrecioTipo = mpTonelada;
    Currency BultoCantidad = Currency::fromInt(1);
    Currency BultoImporte = Currency::fromRaw(14000);
};

// The company's choice (its settings `LOGISTICA...`); a setting left empty keeps the program's own.
TDefectosLogistica LeeDefectosLogistica(db::Connection& conexion, int empresa);

// The figures of a package and of a file that their totals are worked out from.
struct TBultoLogistica {
    int Linea = 0;
    Currency Cantidad, Importe, Peso, Total;
    int PrecioTipo = mpImporte;
};

struct TFicheroLogistica {
    Currency PrecioEntrada, PrecioEntradaTotal, PrecioSalida, PrecioSalidaTotal;
    int PrecioEntradaTipo = mpImporte, PrecioSalidaTipo = mpImporte;
    QList<TBultoLogistica> Bultos;
};

// Package amount: quantity x amount, or weight in tonnes x amount x quantity; rounded to
// `decimales` (intermediate calculations). Another mode leaves the total as it was.
Currency TotalBulto(const TBultoLogistica& bulto, int decimales);
// Entry and exit totals of the file from its prices, modes and the weight of its packages.
void TotalesFichero(TFicheroLogistica& fichero, int decimales);

// Daily stock of one customer and day.
struct TResumenDiario {
    Currency BobinasStock, BobinasEntrada, BobinasSalida, PesoStock, PesoEntrada, PesoSalida;
};

// One module per file window. The file (every column of LOGISTICA) and its packages
// (LOGISTICABULTOS) are record sets held here until GuardarLogistica writes them together in one
// transaction, only the columns the user or a rule changed: nothing of a half-edited file
// reaches the database, and no other operation of the module commits it.
class TDMLogistica {
public:
    TDMLogistica(db::Connection& conexion, const TAjustesEmpresa& ajustes, TDefectosLogistica defectos = {});
    ~TDMLogistica();

    int Empresa() const { return empresa_; }
    db::RecordSet& Fichero() { return fichero_; }
    const db::RecordSet& Fichero() const { return fichero_; }
    db::RecordSet& Bultos() { return bultos_; }
    const db::RecordSet& Bultos() const { return bultos_; }
    int Ano() const;
    int Codigo() const;
    bool Insertando() const { return insertando_; }
    // Whether the file or its packages hold changes not saved (the totals follow the rest).
    bool Modificado() const;
    int UltimoBulto() const { return ultimoBulto_; }

    // A new file of `ahora`'s year, numbered highest + 1, with the defaults.
    void Nuevo(const QDateTime& ahora = reloj::ahora());
    // Reads that file of the company with its packages; false when there is none.
    bool Modificar(int ano, int codigo);
    // Highest code of the company's files of that year + 1.
    int SiguienteCodigo(int ano);

    // A new package appended with the defaults (the set inserting it); posted, it takes the next
    // number; cancelled, it leaves none.
    void NuevoBulto();
    void EliminaBulto(int linea);
    // The figures as they stand, totals worked out.
    TFicheroLogistica Figuras() const;
    // Writes the file's totals where the figures give other values.
    void RecalculaTotales();
    // Drops every change not saved.
    void Cancelar();
    // The file as it stands taken as the one opened (once its window has shown it).
    void MarcaSinCambios() { inicial_ = fichero_.snapshot(); }

    // Writes the file and its packages in one transaction and commits. A new file whose code
    // another user took meanwhile is renumbered (twice at most, telling the user each time);
    // false when that gave up. A file without packages is refused (EVelmora). Other database
    // errors are thrown after the rollback; the entry is kept.
    bool GuardarLogistica();

    // Asks, then deletes the file with its packages in a transaction of its own; false when
    // the user said no.
    bool Eliminar(int ano, int codigo);

    // Daily stock of a customer and day, written (updated or inserted) and committed in a
    // transaction of its own.
    TResumenDiario RefrescarStockDia(int cliente, const QDate& dia);
    void RefrescaStockEntreFechas(int cliente, const QDate& desde, const QDate& hasta);

    // Invoice codes that reference the file: first entry invoice, first exit invoice, and the
    // storage-day invoices each preceded by " - ".
    QString FacturaEntrada() const;
    QString FacturaSalida() const;
    QString FacturaBultos() const;

private:
    void totalBulto();
    void escribe(db::Transaction& t);
    QStringList facturas(const QString& tipo) const;

    db::Connection* conexion_;
    const TAjustesEmpresa* ajustes_;
    int empresa_;
    int decimales_;
    TDefectosLogistica defectos_;
    db::RecordSet fichero_, bultos_;
    registros::Documento documento_{&fichero_, &bultos_};
    QVariantMap inicial_;               // the file as opened or last saved
    QDateTime ahora_;                   // the moment of a new file
    int ultimoBulto_ = 0;
    bool insertando_ = false;
};

} // namespace logistics
