/*
 * Imports the rows of a worksheet into the customers or creditors of the session's company. A
 * sheet is loaded with CargaHoja, its columns get their properties through EstablecePropiedades,
 * and Comenzar then runs Ejecuta. That loads the company's records into a Tabla, indexes them by
 * the search columns and, for each row that passes the filters, turns cell texts into typed
 * values, finds or builds a record and has guarda write the differences. A failing row is logged
 * and the run goes on. The writes share one transaction, committed at the end or rolled back on
 * cancel.
 */
#include "core/ImportarDatos.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QTime>
#include <cmath>
#include <map>
#include <memory>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/SameValue.h"
#include "db/Transaction.h"
#include "base/Reloj.h"

namespace {

const QString kAcreedores = QStringLiteral("Acreedores");
const QString kClientes = QStringLiteral("Clientes");

// The customers' import covers these columns only.
const QStringList& columnasClientes()
{
    static const QStringList c = {
        "EMPRESA", "CODIGO", "NIF", "NOMBRE", "RAZONSOCIAL", "TIPOVIA", "DIRECCION", "NUMERO", "PUERTA",
        "ESCALERA", "LOCALIDAD", "PROVINCIA", "CODPOSTAL", "PAIS", "TELEFONO", "TELEFONO2", "FAX", "EMAIL",
        "CODFORMAPAGO", "DESCUENTO", "TIPOIVA", "TIPORE", "CONTACTOPRINCIPAL", "FECHAINS", "FECHAMODIFICA",
        "OBSERVACIONES", "FECHAENVIOCERTIFICADO", "FECHACADUCIDADCERTIFICADO", "MOVIL", "TIPOINCREMENTO",
        "SERIEFACTURA", "DIRECCIONENVIOFACTURA", "PCSCODE"};
    return c;
}

// Settled once per run. Tabla keeps a reference to it, so it must outlive the Tabla built from it.
struct Destino {
    QString tabla;
    QStringList columnas;   // empty: every column of the table
    QString condicion;      // fixed part of the selection besides the company
    int empresa = 0;
    QVariantMap nuevos;     // values of a new record
};

// The same company number goes into the selection and into EMPRESA of new records, so what one run
// creates is among what the next one loads. An unknown name throws before Ejecuta opens its
// transaction.
Destino destino(const TContextoSesion& sesion, const QString& nombre)
{
    const TAjustesEmpresa& e = sesion.Empresa();
    const QDateTime hoy(reloj::hoy(), QTime(0, 0));
    Destino d;
    if (nombre == kClientes) {
        d.tabla = QStringLiteral("CLIENTES");
        d.columnas = columnasClientes();
        d.empresa = sesion.EmpresaClientesEmpresa();
        d.nuevos = {{"EMPRESA", d.empresa}, {"FECHAINS", hoy}, {"FECHAMODIFICA", hoy}, {"TIPOIVA", e.TipoIVA.toDouble()}};
    } else if (nombre == kAcreedores) {
        // The creditors this import creates are the ones it searches.
        d.tabla = QStringLiteral("PROVEEDORES");
        d.condicion = QStringLiteral("ESACREEDOR = 1");
        d.empresa = sesion.EmpresaCodigo();
        d.nuevos = {{"EMPRESA", d.empresa},       {"ESACREEDOR", 1},          {"TIPOIVA", e.TipoIVA.toDouble()},
                    {"TIPOIMPUESTO", e.TipoImpuesto}, {"TIPORE", 0},          {"CLASEIVA", QStringLiteral("GEN")},
                    {"PAISCODIGO", QStringLiteral("ES")}};
    } else {
        throw EVelmora(QStringLiteral("Error interno: No se ha asignado TblDestino."));
    }
    return d;
}

// A destination column as the query described it. longitud limits String texts in valorDeTexto; 0
// means no limit.
struct Columna {
    QString nombre;
    db::FieldType tipo = db::FieldType::String;
    int longitud = 0;
};

// These types are read in the locale's number format by TextoANumero and compared as doubles.
// Integer is not among them and has its own conversion.
bool esDecimal(db::FieldType t)
{
    return t == db::FieldType::Currency || t == db::FieldType::Numeric || t == db::FieldType::Double;
}

// Only trailing blanks go: CHAR values come back padded to their declared length, while leading
// blanks belong to the text.
QString sinBlancosFinales(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' ')) --n;
    return s.left(n);
}

[[noreturn]] void valorNoValido(const Columna& c, const QString& texto)
{
    throw EVelmora(QStringLiteral("Valor no válido para %1: %2").arg(c.nombre, texto));
}

// Tries the formats in turn and returns an invalid QDateTime when none fits the whole text. The
// day comes before the month except in yyyy-MM-dd, so 03/05/2024 is 3 May.
QDateTime fechaHora(const QString& texto, bool conHora)
{
    static const QStringList fechas = {"dd/MM/yyyy", "d/M/yyyy", "dd-MM-yyyy", "d-M-yyyy", "dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd", "dd/MM/yy", "d/M/yy"};
    static const QStringList horas = {"", " HH:mm:ss", " H:mm:ss", " HH:mm", " H:mm", "THH:mm:ss"};
    for (const QString& h : horas) {
        // The empty time form is first in the list, so a date-only column stops after one pass and
        // refuses a text that carries a time.
        if (!conHora && !h.isEmpty()) break;
        for (const QString& f : fechas) {
            QDateTime dt = QDateTime::fromString(texto, f + h);
            if (!dt.isValid()) continue;
            // Qt reads a two-digit year as 19yy. Those below 1950 move on a century: 03/05/24
            // gives 1924 and then 2024, while 03/05/75 stays 1975. Four-digit years are left
            // alone, so 03/05/1924 remains 1924.
            if (f.endsWith(QLatin1String("yy")) && !f.endsWith(QLatin1String("yyyy")) && dt.date().year() < 1950)
                dt = dt.addYears(100);
            return dt;
        }
    }
    return {};
}

// A cell's text as a value of the column; empty text is null (decimals refuse it unless a key).
QVariant valorDeTexto(const Columna& c, const QString& texto, bool vacioEsNulo)
{
    // Decimals are settled before the rule for blank texts below. An empty one reaches
    // TextoANumero and throws, except in a search key, where it becomes null and can match a
    // record whose field is null.
    if (esDecimal(c.tipo)) {
        if (vacioEsNulo && texto.isEmpty()) return {};
        const double x = TextoANumero(texto);
        if (c.tipo == db::FieldType::Currency) return QVariant::fromValue(Currency::fromDouble(x));
        return x;
    }
    const QString t = texto.trimmed();
    // A cell of blanks is null for integers, dates, times and flags. Text columns skip this test
    // and keep their blanks; for them only a truly empty text is null.
    if (c.tipo != db::FieldType::String && c.tipo != db::FieldType::TextBlob && t.isEmpty()) return {};
    switch (c.tipo) {
    case db::FieldType::Integer: {
        bool ok = false;
        // toLongLong does not use the locale, so a group separator or a decimal part makes the
        // value invalid.
        const qint64 n = t.toLongLong(&ok);
        if (!ok) valorNoValido(c, texto);
        return n;
    }
    case db::FieldType::Date: {
        const QDateTime dt = fechaHora(t, false);
        if (!dt.isValid()) valorNoValido(c, texto);
        return dt.date();
    }
    case db::FieldType::Timestamp: {
        const QDateTime dt = fechaHora(t, true);
        if (!dt.isValid()) valorNoValido(c, texto);
        return dt;
    }
    case db::FieldType::Time: {
        QTime h = QTime::fromString(t, QStringLiteral("HH:mm:ss"));
        if (!h.isValid()) h = QTime::fromString(t, QStringLiteral("H:mm"));
        if (!h.isValid()) valorNoValido(c, texto);
        return h;
    }
    case db::FieldType::Boolean:
        if (t == QLatin1String("1")) return true;
        if (t == QLatin1String("0")) return false;
        // valorNoValido does not return, so control cannot run on into the String case.
        valorNoValido(c, texto);
    case db::FieldType::String:
        // The untrimmed text is measured, in UTF-16 units as QString counts them, so an AB with
        // one blank on each side has length 4.
        if (c.longitud > 0 && texto.size() > c.longitud)
            throw EVelmora(QStringLiteral("El texto de %1 no puede tener más de %2 caracteres.").arg(c.nombre).arg(c.longitud));
        [[fallthrough]];
    case db::FieldType::TextBlob:
        if (texto.isEmpty()) return {};
        return texto;
    default:
        throw EVelmora(QStringLiteral("El campo %1 no se puede importar.").arg(c.nombre));
    }
}

bool esNulo(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Whether a stored value and a new one are the same (text columns ignore CHAR padding and take
// an empty text as null).
bool mismoValor(const Columna& c, const QVariant& actual, const QVariant& nuevo)
{
    if (c.tipo == db::FieldType::String || c.tipo == db::FieldType::TextBlob) {
        const QString a = esNulo(actual) ? QString() : sinBlancosFinales(actual.toString());
        const QString b = esNulo(nuevo) ? QString() : sinBlancosFinales(nuevo.toString());
        return a == b;
    }
    // From here on null equals only null, and the conversions below never meet one.
    if (esNulo(actual) || esNulo(nuevo)) return esNulo(actual) && esNulo(nuevo);
    if (esDecimal(c.tipo)) {
        const double a = actual.metaType() == QMetaType::fromType<Currency>() ? actual.value<Currency>().toDouble() : actual.toDouble();
        const double b = nuevo.metaType() == QMetaType::fromType<Currency>() ? nuevo.value<Currency>().toDouble() : nuevo.toDouble();
        return a == b;
    }
    return db::sameValue(actual, nuevo);
}

// A value as part of a search key: numbers by value, texts without CHAR padding.
QString claveDe(const QVariant& v)
{
    // The first character marks the kind of value, so the text 5 (s5) does not match the number 5
    // (n5). Null has a mark of its own, which lets an empty key cell find records where that field
    // is null.
    if (esNulo(v)) return QStringLiteral("\x01");
    if (v.metaType() == QMetaType::fromType<Currency>()) return QLatin1Char('n') + QString::number(v.value<Currency>().toDouble(), 'g', 17);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    // Number types share one form, so 12 gives n12 as an integer, a Currency or a double. 17
    // significant digits are enough to keep two different doubles apart.
    case QMetaType::Float: return QLatin1Char('n') + QString::number(v.toDouble(), 'g', 17);
    case QMetaType::QDate: return QLatin1Char('d') + v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A timestamp at midnight gets the same key as the bare date: 3 May 2024 at 00:00 gives
        // d2024-05-03 either way.
        return dt.time() == QTime(0, 0) ? QLatin1Char('d') + dt.date().toString(Qt::ISODate)
                                        : QLatin1Char('t') + dt.toString(Qt::ISODateWithMs);
    }
    default: return QLatin1Char('s') + sinBlancosFinales(v.toString());
    }
}

// The destination's records of the company, in memory, with the index of the run's key.
class Tabla {
public:
    // Loads the selected records whole, so that searches and comparisons run in memory and not as
    // one query per sheet row. Records outside the user's filter are not loaded, so a sheet row
    // with the key of one of them counts as not found.
    Tabla(db::Transaction& t, const Destino& d, const TOpcionesImportacion& o) : t_(t), d_(d)
    {
        const QStringList campos = CamposDeTabla(t.connection(), o.Destino);
        const QStringList lista = d.columnas.isEmpty() ? campos : d.columnas;
        // The names are joined into the SQL text, where a parameter cannot stand for them, so each
        // must be a plain identifier.
        for (const QString& c : lista)
            if (!db::isPlainIdentifier(c)) throw EVelmora(QStringLiteral("El campo %1 no existe.").arg(c));
        QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE EMPRESA = :EMPRESA").arg(lista.join(QStringLiteral(", ")), d.tabla);
        if (!d.condicion.isEmpty()) sql += QStringLiteral(" AND ") + d.condicion;
        int filtro = -1;
        if (o.Filtrar) {
            // Looked up in the destination's own list, whose entry then goes into the SQL. A table
            // column outside that list cannot be filtered on.
            filtro = lista.indexOf(o.FiltroCampo.toUpper());
            if (filtro < 0) throw EVelmora(QStringLiteral("El campo %1 no existe.").arg(o.FiltroCampo));
            // The operator becomes SQL text as well, hence the closed list; the filter's value is
            // bound as a parameter.
            static const QStringList operaciones = {"<=", "=", ">="};
            if (!operaciones.contains(o.FiltroOperacion))
                throw EVelmora(QStringLiteral("Debe especificar una expresión correcta para el filtro"));
            sql += QStringLiteral(" AND %1 %2 :FILTRO").arg(lista.at(filtro), o.FiltroOperacion);
        }
        db::Query q(t, sql);
        q.bind(QStringLiteral("EMPRESA"), d.empresa);
        if (filtro >= 0) {
            // The column's type is known once described: bind the value converted to it.
            db::Query tipo(t, QStringLiteral("SELECT %1 FROM %2 WHERE 1 = 0").arg(lista.at(filtro), d.tabla));
            // The condition 1 = 0 yields no rows; the query runs only so that its field tells the
            // type and length. A filter value that does not convert to them throws and ends the
            // whole run, not just one row.
            tipo.execute();
            const db::Field f = tipo.field(0);
            const Columna c{lista.at(filtro), f.type(), f.length()};
            q.bindVariant(QStringLiteral("FILTRO"), valorDeTexto(c, o.FiltroValor, false));
        }
        q.execute();
        for (int i = 0; i < q.fieldCount(); ++i) {
            const db::Field f = q.field(i);
            columnas_.append({q.fieldName(i).toUpper(), f.type(), f.length()});
            // Names are kept in upper case and columna() raises its argument too, so either case
            // matches. The number is the column's position in columnas_, in each row of filas_ and
            // in the names of the P parameters.
            indice_.insert(columnas_.last().nombre, i);
        }
        while (q.next()) {
            QVector<QVariant> fila(columnas_.size());
            for (int i = 0; i < columnas_.size(); ++i) fila[i] = q.field(i).asVariant();
            filas_.append(fila);
        }
    }

    // The column of that name; a name the destination does not cover fails the row.
    int columna(const QString& nombre) const
    {
        const auto it = indice_.constFind(nombre.toUpper());
        if (it == indice_.constEnd()) throw EVelmora(QStringLiteral("El campo %1 no existe.").arg(nombre));
        return *it;
    }
    const Columna& def(int i) const { return columnas_.at(i); }
    int numColumnas() const { return columnas_.size(); }

    // Must run before busca, which finds nothing in an empty index. The values given to busca must
    // follow the order of clave, because a key is its parts joined in that order.
    void indexa(const QVector<int>& clave)
    {
        clave_ = clave;
        porClave_.clear();
        for (int r = 0; r < filas_.size(); ++r) porClave_.insert(claveFila(filas_.at(r)), r);
    }
    // The row whose key fields equal the values, or -1.
    int busca(const QVector<QVariant>& valores) const
    {
        QStringList partes;
        for (const QVariant& v : valores) partes.append(claveDe(v));
        // The zero character between the parts keeps "ab" + "c" apart from "a" + "bc". When
        // several records share a key, QMultiHash gives the one inserted last.
        return porClave_.value(partes.join(QChar(0)), -1);
    }
    const QVector<QVariant>& fila(int r) const { return filas_.at(r); }

    // Writes the changed columns of a row (or inserts a new one) and keeps memory in step.
    void guarda(int r, const QVector<QVariant>& nueva)
    {
        // Here r is the result of busca, -1 for a new record. In both branches memory changes only
        // after execute() has succeeded, so a refused write leaves the records and the index as
        // they were.
        if (r < 0) {
            QStringList cols, params;
            QVariantList valores;
            for (int i = 0; i < columnas_.size(); ++i) {
                // Null columns are left out of the INSERT, so a default declared in the database
                // applies to them; the copy in memory keeps null there.
                if (esNulo(nueva.at(i))) continue;
                cols.append(columnas_.at(i).nombre);
                params.append(QStringLiteral(":P%1").arg(i));
                valores.append(nueva.at(i));
            }
            const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(d_.tabla, cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
            db::Query& q = sentencia(sql);
            // mid(1) drops the colon: the SQL says :P3, the binding name is P3.
            for (int k = 0; k < params.size(); ++k) q.bindVariant(params.at(k).mid(1), valores.at(k));
            q.execute();
            // The new record joins the index so that a later sheet row with the same key finds it,
            // and is not inserted a second time.
            filas_.append(nueva);
            porClave_.insert(claveFila(nueva), filas_.size() - 1);
            return;
        }
        const QVector<QVariant>& vieja = filas_.at(r);
        QStringList sets;
        QVector<int> cambiadas;
        for (int i = 0; i < columnas_.size(); ++i) {
            // mismoValor takes an empty text and null as equal; the second test tells them apart,
            // so a change from one to the other is written.
            if (mismoValor(columnas_.at(i), vieja.at(i), nueva.at(i)) && esNulo(vieja.at(i)) == esNulo(nueva.at(i))) continue;
            sets.append(QStringLiteral("%1 = :P%2").arg(columnas_.at(i).nombre).arg(i));
            cambiadas.append(i);
        }
        if (sets.isEmpty()) return;
        const int empresa = columna(QStringLiteral("EMPRESA"));
        const int codigo = columna(QStringLiteral("CODIGO"));
        // With NIF and NOMBRE changed in CLIENTES, columns 2 and 3 of the list, the SET part reads
        // NIF = :P2, NOMBRE = :P3. The K_ prefix keeps the key parameters apart from these.
        const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE EMPRESA = :K_EMPRESA AND CODIGO = :K_CODIGO").arg(d_.tabla, sets.join(QStringLiteral(", ")));
        db::Query& q = sentencia(sql);
        for (int i : cambiadas) q.bindVariant(QStringLiteral("P%1").arg(i), nueva.at(i));
        // The record is addressed by its old EMPRESA and CODIGO, because the sheet may be changing
        // CODIGO itself.
        q.bindVariant(QStringLiteral("K_EMPRESA"), vieja.at(empresa));
        q.bindVariant(QStringLiteral("K_CODIGO"), vieja.at(codigo));
        q.execute();
        if (q.rowsAffected() == 0) throw EVelmora(QStringLiteral("El registro ha sido modificado o eliminado por otro usuario."));
        // vieja refers to the very element that the next line overwrites, so the old key has to be
        // worked out and removed first. Passing r spares the entries of other records with the
        // same key.
        porClave_.remove(claveFila(vieja), r);
        filas_[r] = nueva;
        porClave_.insert(claveFila(nueva), r);
    }

private:
    QString claveFila(const QVector<QVariant>& fila) const
    {
        QStringList partes;
        for (int i : clave_) partes.append(claveDe(fila.at(i)));
        return partes.join(QChar(0));
    }
    // Statements are prepared once per text: rows that change the same columns share one.
    db::Query& sentencia(const QString& sql)
    {
        // A new text gets an empty pointer here. If preparing the statement throws, the pointer
        // stays empty and the next use tries again.
        auto& q = sentencias_[sql];
        if (!q) q = std::make_unique<db::Query>(t_, sql);
        return *q;
    }

    db::Transaction& t_;
    const Destino& d_;
    QVector<Columna> columnas_;
    QHash<QString, int> indice_;
    QVector<QVector<QVariant>> filas_;
    QVector<int> clave_;
    QMultiHash<QString, int> porClave_;
    std::map<QString, std::unique_ptr<db::Query>> sentencias_;
};

QString textoError(const std::exception& e)
{
    // One line of the log per row.
    QString texto = dynamic_cast<const db::Error*>(&e) ? TextoErrorBaseDatos(static_cast<const db::Error&>(e)) : TextoExcepcion(e);
    // The pair goes first and becomes one blank; in the other order its carriage return would stay
    // in the text.
    return texto.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

// A search column for NIF with the filter ES gives NIF;*B*;*F="ES"*. The parts of unset properties
// are left out, with no empty place between semicolons.
QString TextoCabeceraColumna(const TPropCol& p)
{
    QStringList partes;
    if (!p.Campo1.isEmpty()) partes.append(p.Campo1);
    if (!p.Campo2.isEmpty()) partes.append(p.Campo2);
    if (p.Busqueda) partes.append(QStringLiteral("*B*"));
    if (p.CopiarClave) partes.append(QStringLiteral("*CC*"));
    if (p.Filtrar) partes.append(QStringLiteral("*F=\"%1\"*").arg(p.Filtro));
    return partes.join(QLatin1Char(';'));
}

double TextoANumero(const QString& texto)
{
    const QLocale l;
    // In a Spanish locale 1.234,56 loses its group separator and is read as 1234.56.
    QString t = texto.trimmed();
    t.remove(l.groupSeparator());
    bool ok = false;
    const double x = l.toDouble(t, &ok);
    // The locale's parser also takes texts such as inf and nan, which the finite test refuses.
    if (!ok || !std::isfinite(x)) throw EVelmora(QStringLiteral("'%1' no es un valor numérico válido.").arg(texto));
    return x;
}

QStringList DestinosImportacion()
{
    return {kAcreedores, kClientes};
}

// An unknown destination gives an empty list, not an error. Names are trimmed because Firebird
// keeps them in padded CHAR columns, and come in the order of the table. The query has a
// transaction of its own, apart from the import's.
QStringList CamposDeTabla(db::Connection& conexion, const QString& destino)
{
    QString tabla;
    if (destino == kAcreedores) tabla = QStringLiteral("PROVEEDORES");
    else if (destino == kClientes) tabla = QStringLiteral("CLIENTES");
    else return {};
    db::Transaction t(conexion);
    db::Query q(t, QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :TABLA "
                                  "ORDER BY RDB$FIELD_POSITION"));
    q.bind(QStringLiteral("TABLA"), tabla);
    q.execute();
    QStringList campos;
    while (q.next()) campos.append(q.field(0).asString());
    return campos;
}

TImportacion::TImportacion(QObject* parent) : QObject(parent)
{
    filas_ = {true, true};
}

TImportacion::~TImportacion() = default;

// Keeps its own copy of the sheet. Column properties set earlier survive up to the new number of
// columns.
void TImportacion::CargaHoja(const THojaCalculo& hoja)
{
    hoja_ = hoja;
    leida_ = true;
    columnas_.resize(ColumnasGrid());
    filas_ = QVector<bool>(hoja_.filas, true);
}

// Grid columns count from 1 for the sheet's first, so grid column c shows cell c - 1. Column 0 and
// those past the end have default properties.
TPropCol TImportacion::Propiedades(int columna) const
{
    return columna > 0 && columna < columnas_.size() ? columnas_.at(columna) : TPropCol();
}

// Grows the list when the column lies past its end. The row marks are worked out again from all
// columns, since a changed filter may readmit rows as well as exclude them.
void TImportacion::EstablecePropiedades(int columna, const TPropCol& p)
{
    if (columna <= 0) return;
    if (columna >= columnas_.size()) columnas_.resize(columna + 1);
    columnas_[columna] = p;
    AplicaFiltrosFilas();
}

void TImportacion::AplicaFiltrosFilas()
{
    // Rows start as passing and a filter only takes them out, so a row must satisfy every
    // filtering column. The match is exact, case and blanks included: the filter ES excludes es.
    filas_.fill(true);
    for (int c = 1; c < columnas_.size() && c <= hoja_.columnas; ++c) {
        if (!columnas_.at(c).Filtrar) continue;
        for (int r = 1; r <= hoja_.filas && r - 1 < filas_.size(); ++r)
            if (hoja_.celda(r - 1, c - 1) != columnas_.at(c).Filtro) filas_[r - 1] = false;
    }
}

bool TImportacion::FilaPasaFiltros(int fila) const
{
    // fila is a grid row, 1 for the first of the sheet; a row without a mark passes.
    return fila >= 1 && fila - 1 < filas_.size() ? filas_.at(fila - 1) : true;
}

void TImportacion::Anota(const QString& linea)
{
    registro_.append(linea);
    emit LineaRegistro(linea);
}

bool TImportacion::Comenzar(TContextoSesion& sesion, const TOpcionesImportacion& opciones)
{
    // A slot or dialog reached during a run can call back here. The second run is refused before
    // it can empty the log of the first.
    if (enCurso_) {
        MensajeAviso(QStringLiteral("Ya hay una importación en curso."));
        return false;
    }
    enCurso_ = true;
    // The destructor clears the flag on every way out of Ejecuta, exceptions included; otherwise
    // one broken run would block all later ones.
    struct Fin {
        bool& b;
        ~Fin() { b = false; }
    } fin{enCurso_};
    return Ejecuta(sesion, opciones);
}

// Returns true only when the transaction was committed. That includes runs where single rows
// failed, which show up in the log alone.
bool TImportacion::Ejecuta(TContextoSesion& sesion, const TOpcionesImportacion& o)
{
    registro_.clear();
    emit RegistroVaciado();
    if (o.Filtrar && (o.FiltroCampo.isEmpty() || o.FiltroOperacion.isEmpty() || o.FiltroValor.isEmpty())) {
        MensajeAviso(QStringLiteral("Debe especificar una expresión correcta para el filtro"));
        return false;
    }
    QVector<int> clave;  // key columns of the grid
    for (int c = 1; c < columnas_.size() && c <= hoja_.columnas; ++c)
        if (columnas_.at(c).Busqueda) clave.append(c);
    if (clave.isEmpty()) {
        MensajeAviso(QStringLiteral("No se pueden importar datos si no indica campos de búsqueda."));
        return false;
    }
    const auto hora = [] { return reloj::ahora().time().toString(QStringLiteral("HH:mm:ss")); };
    Anota(QStringLiteral("Comienza Proceso: ") + hora());
    // With FilasGrid() at 11, one row ignored at the start and two at the end, primera is 2 and
    // ultima is 8: seven rows.
    const int primera = o.IgnorarPrimeras + 1;
    const int ultima = FilasGrid() - 1 - o.IgnorarUltimas;
    bool confirmado = false;
    bool progreso = false;
    try {
        Anota(QStringLiteral("Accediendo a los datos actuales."));
        const Destino d = destino(sesion, o.Destino);
        // Declared before tabla, whose prepared statements use it: locals are destroyed in reverse
        // order, so the statements go first.
        db::Transaction t(sesion.Conexion());
        Tabla tabla(t, d, o);
        QVector<int> camposClave;
        for (int c : clave) {
            try {
                camposClave.append(tabla.columna(columnas_.at(c).Campo1));
            } catch (const EVelmora&) {
                // The -1 holds the place, so camposClave stays in step with clave.
                camposClave.append(-1);  // every row fails its search
            }
        }
        if (!camposClave.contains(-1)) tabla.indexa(camposClave);
        bool copiaClave = o.CrearConFiltro;
        for (int c = 1; c < columnas_.size() && c <= hoja_.columnas; ++c) copiaClave = copiaClave || columnas_.at(c).CopiarClave;
        const int colEmpresa = tabla.columna(QStringLiteral("EMPRESA"));

        // When the ignored rows cover the whole sheet the count would be zero or negative; 0 is
        // passed and the loop does not run.
        Dialogos().progressBegin(QStringLiteral("Importando datos..."), std::max(0, ultima - primera + 1));
        progreso = true;
        bool cancelado = false;
        for (int r = primera; r <= ultima; ++r) {
            emit Progreso(r);
            if (!Dialogos().progressStep(r - primera + 1)) {
                cancelado = true;
                break;
            }
            if (!FilaPasaFiltros(r)) continue;
            // The logged number is the 0-based sheet row, so grid row 2 appears as Fila 1.
            const QString fila = QStringLiteral("Fila %1: ").arg(r - 1);
            try {
                QVector<QVariant> valoresClave;
                for (int k = 0; k < clave.size(); ++k) {
                    // The name was not found before the loop, so this call throws again and the
                    // row is logged with the field's name; def() is not reached with -1.
                    if (camposClave.at(k) < 0) tabla.columna(columnas_.at(clave.at(k)).Campo1);
                    valoresClave.append(valorDeTexto(tabla.def(camposClave.at(k)), hoja_.celda(r - 1, clave.at(k) - 1), true));
                }
                const int encontrada = tabla.busca(valoresClave);
                QVector<QVariant> registro;
                if (encontrada >= 0) {
                    if (o.Duplicados == TDuplicados::Ignorar) {
                        Anota(fila + QStringLiteral("Registro ignorado porque ya existe uno con la misma clave."));
                        continue;
                    }
                    // Works on a copy: guarda needs the loaded record to compare with, and a row
                    // that fails halfway must leave it unchanged.
                    registro = tabla.fila(encontrada);
                } else {
                    if (!o.Crear) {
                        Anota(fila + QStringLiteral("Registro ignorado porque no se permite crear nuevos."));
                        continue;
                    }
                    registro = QVector<QVariant>(tabla.numColumnas());
                    // Defaults go in first and the mapped cells over them further down, so a cell
                    // mapped to TIPOIVA wins over the company's value.
                    for (auto it = d.nuevos.cbegin(); it != d.nuevos.cend(); ++it) {
                        const int i = tabla.columna(it.key());
                        registro[i] = it.value();
                    }
                    if (copiaClave) {
                        // The parts are joined as text from left to right and converted as a
                        // whole: filter value 40 with copied cells 7 and 15 gives 40715. A column
                        // mapped to CODIGO still replaces the result below.
                        QString codigo = o.CrearConFiltro ? o.FiltroValor : QString();
                        for (int c = 1; c < columnas_.size() && c <= hoja_.columnas; ++c)
                            if (columnas_.at(c).CopiarClave) codigo += hoja_.celda(r - 1, c - 1);
                        const int i = tabla.columna(QStringLiteral("CODIGO"));
                        registro[i] = valorDeTexto(tabla.def(i), codigo, false);
                    }
                }
                for (int c = 1; c < columnas_.size() && c <= hoja_.columnas; ++c) {
                    // One cell can fill two fields. When two columns name the same field, the one
                    // further right wins.
                    for (const QString& campo : {columnas_.at(c).Campo1, columnas_.at(c).Campo2}) {
                        if (campo.isEmpty()) continue;
                        const int i = tabla.columna(campo);
                        const QVariant v = valorDeTexto(tabla.def(i), hoja_.celda(r - 1, c - 1), false);
                        // An equal value is not assigned, so a stored "A12   " stays as it is for
                        // the cell A12 and padding alone causes no UPDATE.
                        if (!mismoValor(tabla.def(i), registro.at(i), v)) registro[i] = v;
                    }
                }
                // Tested after the mapping, because a cell mapped to EMPRESA may have put another
                // company's number there or emptied it.
                if (esNulo(registro.at(colEmpresa)) || registro.at(colEmpresa).toLongLong() != d.empresa)
                    throw EVelmora(QStringLiteral("No se pueden importar registros de otra empresa."));
                tabla.guarda(encontrada, registro);
            } catch (const std::exception& e) {
                // A failed conversion, lookup or write costs this row only; rows already written
                // stay in the transaction for the commit.
                Anota(fila + QStringLiteral("Ha ocurrido un error: ") + textoError(e));
            }
        }
        Dialogos().progressEnd();
        progreso = false;
        if (cancelado) {
            t.rollback();
            Anota(QStringLiteral("Importación cancelada: no se ha guardado ningún cambio."));
            MensajeAviso(QStringLiteral("Importación cancelada: no se ha guardado ningún cambio."));
        } else {
            t.commit();
            // Set only once commit() has returned, so a commit that throws ends in the handler
            // below and the result is false.
            confirmado = true;
            MensajeInformacion(QStringLiteral("Proceso de importación terminado."));
        }
    } catch (const std::exception& e) {
        // Errors outside the handling of a single row end here, such as those from loading the
        // records or from the commit. progreso tells whether the progress display is still open.
        if (progreso) Dialogos().progressEnd();
        MensajeError(textoError(e));
    }
    Anota(QStringLiteral("Termina Proceso: ") + hora());
    return confirmado;
}
