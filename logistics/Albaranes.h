#pragma once
// Goods-in and goods-out notes of logistics. A goods-in note stores packages; a goods-out note
// takes quantities of goods-in lines out of stock. Both are numbered per company, series and
// year and hold their lines until the note is saved, when both are written in one transaction.
#include <QDate>
#include <QList>
#include <QString>
#include <QTime>
#include <QVariantMap>

#include "base/Currency.h"
#include "base/Reloj.h"

struct TAjustesEmpresa;

namespace db {
class Connection;
class Transaction;
}

namespace logistics {

enum class TipoAlbaran { Entrada, Salida };

// Price modes: of a note ("fijo", "kg", "tonelada", "m2", "m3") and of a line ("cantidad",
// "kg", "tonelada", "m2", "m3"); "tonelada" is the weight in tonnes in both.
struct TModoPrecio { const char* valor; const char* titulo; };
const QList<TModoPrecio>& ModosPrecioAlbaran();
const QList<TModoPrecio>& ModosPrecioLinea();

struct TLineaAlbaranLogistica {
    qint64 Codigo = 0;                  // 0 until written
    int Orden = 0;
    QString Descripcion;
    Currency Cantidad, Importe, Total, Volumen, Peso, M2;
    QString PrecioTipo;
    int Almacen = 0;
    QString Sector, Calle, Estanteria, Fila, RefCliente, Formato, AlbaranCliente;
    Currency CantidadPendiente;         // goods-in: still in stock (as last read), with its decimals
    qint64 CodigoLineaEntrada = 0;      // goods-out: the goods-in line taken out
};

struct TAlbaranLogistica {
    int Ano = 0;
    QString Serie;
    int Codigo = 0;
    QDate Fecha;
    QTime Hora;
    int Cliente = 0;
    QString Observaciones;
    Currency Precio, PrecioTotal;
    QString PrecioTipo;
    int ViajeAno = 0, ViajeCodigo = 0;
    QList<TLineaAlbaranLogistica> Lineas;
};

// A goods-in line still in stock, as the goods-out picker lists it.
struct TLineaEnStock {
    qint64 Codigo = 0;
    int AnoEntrada = 0;
    QString SerieEntrada;
    int CodigoEntrada = 0;
    Currency CantidadPendiente;
    QString Descripcion, RefCliente, AlbaranCliente;
    Currency Peso;
    QDate Fecha;
    int Cliente = 0;
};

// Line total by the line's mode; rounded to `decimales`. Another mode leaves it unchanged.
Currency TotalLineaAlbaran(const TLineaAlbaranLogistica& linea, int decimales);
// Note total by the note's mode over the weight, area and volume of its lines.
void TotalAlbaran(TAlbaranLogistica& albaran, int decimales);

class TDMLogisticaAlbaranes {
public:
    TDMLogisticaAlbaranes(TipoAlbaran tipo, db::Connection& conexion, const TAjustesEmpresa& ajustes);
    db::Connection& Conexion() const { return *conexion_; }
    int EmpresaCodigo() const { return empresa_; }

    TipoAlbaran Tipo() const { return tipo_; }
    TAlbaranLogistica& Albaran() { return albaran_; }
    bool Insertando() const { return insertando_; }
    int Decimales() const { return decimales_; }
    // The printable code (year, series and number in the company's invoice-code format).
    QString CodAlbaranCompleto() const;

    // A new note of the company's series for this kind, dated `hoy`, numbered at once.
    void Nuevo(const QDate& hoy = reloj::hoy());
    bool Modifica(int ano, const QString& serie, int codigo);
    // Year and series of the note: a new pair takes the next free number.
    void EstableceAnoSerie(int ano, const QString& serie);
    int CalculaSiguienteCodigo(int ano, const QString& serie);
    // Whether a note of this kind with that key exists in the company.
    bool ExisteAlbaran(int ano, const QString& serie, int codigo);

    // A new line with the note's defaults (not yet in the note).
    TLineaAlbaranLogistica NuevaLinea() const;
    // Puts the line in the note (index -1 appends) and recalculates the totals.
    void PostLinea(TLineaAlbaranLogistica linea, int indice = -1);
    void EliminaLinea(int indice);
    void RecalculaTotalAlbaran();

    // Goods-in lines of the company still in stock, of one customer (0: every customer).
    QList<TLineaEnStock> LineasPendientes(int cliente, const QDate& desde = {}, const QDate& hasta = {});
    // Goods-out: one line per picked goods-in line with its whole pending quantity.
    void AnadirBultos(const QList<TLineaEnStock>& lineas);

    // Writes the note and its lines in one transaction. A number taken meanwhile is replaced
    // by the next free one (twice at most; the user is told); false when that gave up.
    // A goods-out note that would take more than is pending of a goods-in line is refused
    // (EVelmora) and nothing is written. Other errors are thrown after the rollback.
    bool Guardar();
    // Deletes the note with its lines in one transaction. A goods-in note whose lines some
    // goods-out note took out is refused (EVelmora).
    void Eliminar(int ano, const QString& serie, int codigo);

private:
    void escribe(db::Transaction& t);
    void compruebaPendientes(db::Transaction& t);
    QString tabla() const;
    QString tablaLineas() const;
    void leeFila();

    TipoAlbaran tipo_;
    db::Connection* conexion_;
    const TAjustesEmpresa* ajustes_;
    int empresa_;
    int decimales_;
    TAlbaranLogistica albaran_;
    QList<qint64> eliminadas_;          // lines read from the database and removed
    QList<qint64> escritas_;            // lines that exist in the database
    bool insertando_ = false;
    int claveAno_ = 0;                  // the key as stored (none for a new note)
    QString claveSerie_;
    int claveCodigo_ = 0;
    QVariantMap filaLeida_;             // the note's row as read (or last saved)
};

} // namespace logistics
