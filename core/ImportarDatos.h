#pragma once
// Import of customers and creditors from the first worksheet of a workbook: the sheet as a grid,
// what each column means, the rows that take part, and the run that updates or creates one
// record per row of the current company in one transaction.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include "core/HojaCalculo.h"

class TContextoSesion;
namespace db {
class Connection;
}

// What one spreadsheet column means.
struct TPropCol {
    QString Campo1;            // field that receives the value; the field searched when Busqueda
    QString Campo2;            // second field that receives the same value
    bool Busqueda = false;     // identifies an existing record
    bool CopiarClave = false;  // its text goes into the code of a new record
    bool Filtrar = false;      // only rows whose cell equals Filtro take part
    QString Filtro;

    bool operator==(const TPropCol&) const = default;
};

// Header text of a column: its fields and flags ("NIF;*B*;*F="X"*").
QString TextoCabeceraColumna(const TPropCol& p);

// Text to number in the user's locale: thousands separators dropped, the locale's decimal
// separator. Throws EVelmora on empty or malformed text.
double TextoANumero(const QString& texto);

enum class TDuplicados { Cambiar, Ignorar };

struct TOpcionesImportacion {
    QString Destino;                 // "Acreedores" or "Clientes"
    bool Filtrar = false;            // only records with FiltroCampo FiltroOperacion FiltroValor
    QString FiltroCampo;
    QString FiltroOperacion = QStringLiteral(">=");  // "<=", "=", ">="
    QString FiltroValor;
    bool Crear = true;               // rows that find no record create one
    bool CrearConFiltro = false;     // the new code starts with FiltroValor
    TDuplicados Duplicados = TDuplicados::Cambiar;
    int IgnorarPrimeras = 0;
    int IgnorarUltimas = 0;
};

// The destinations offered, in order.
QStringList DestinosImportacion();
// Columns of the destination's table in table order; empty for an unknown destination.
QStringList CamposDeTabla(db::Connection& conexion, const QString& destino);

class TImportacion : public QObject {
    Q_OBJECT
public:
    explicit TImportacion(QObject* parent = nullptr);
    ~TImportacion() override;

    // A sheet read: grid rows n + 1 and columns m + 1 (row 0 and column 0 fixed). Column
    // properties are kept for the columns that still exist; every row passes the filters again.
    void CargaHoja(const THojaCalculo& hoja);
    const THojaCalculo& Hoja() const { return hoja_; }
    bool HayHoja() const { return leida_; }
    int FilasGrid() const { return hoja_.filas + 1; }
    int ColumnasGrid() const { return hoja_.columnas + 1; }

    // Properties of grid column c (1 .. m).
    TPropCol Propiedades(int columna) const;
    // Stores them and filters the rows again.
    void EstablecePropiedades(int columna, const TPropCol& p);
    // Grid row r (1 .. n) matches every filtering column.
    bool FilaPasaFiltros(int fila) const;
    // Recomputes the row filter flags from the columns' properties.
    void AplicaFiltrosFilas();

    bool EnCurso() const { return enCurso_; }
    // Runs the import over the grid rows the counters leave; the log is emptied first and
    // each line is also signalled. A second call while one runs is refused. Returns true when
    // the run ended with a commit.
    bool Comenzar(TContextoSesion& sesion, const TOpcionesImportacion& opciones);
    const QStringList& Registro() const { return registro_; }

signals:
    void LineaRegistro(const QString& linea);
    void RegistroVaciado();
    void Progreso(int fila);

private:
    void Anota(const QString& linea);
    bool Ejecuta(TContextoSesion& sesion, const TOpcionesImportacion& o);

    THojaCalculo hoja_;
    bool leida_ = false;
    QVector<TPropCol> columnas_;   // by grid column; entry 0 unused
    QVector<bool> filas_;          // entry i: grid row i + 1 passes the filters
    QStringList registro_;
    bool enCurso_ = false;
};
