/*
 * Edits a logistics file with its packages, and keeps the daily stock summary per customer. The
 * file and package record sets form one document: their change handlers recompute the package
 * total and then the file totals, so the figures on screen follow each edit. Nuevo or Modificar
 * opens the document and takes a snapshot, against which Modificado later compares, and
 * GuardarLogistica writes it all in one go. The free functions at the top hold the arithmetic and
 * work on plain structures without the database. Deleting, the summaries and the invoice lookups
 * each use a transaction of their own.
 */
#include "logistics/Logistica.h"

#include <QDateTime>

#include "base/Excepciones.h"
#include "base/UtilidadesRedondeo.h"
#include "base/UtilidadesTextos.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RowConflict.h"
#include "db/Transaction.h"
#include "logistics/Registros.h"

namespace logistics {

namespace {

const Currency kMil = Currency::fromInt(1000);

// Weight in tonnes x amount, exact to four places.
Currency toneladas(Currency peso, Currency importe)
{
    // The division by 1000 comes after the product, so the weight is not rounded first: a weight
    // of 2500 at 12 per tonne gives 30.
    return Currency::mulDiv(peso, importe, kMil, Currency::Rounding::HalfAwayFromZero);
}

} // namespace

// By amount, 3 units at 10 give 30. By tonne, a weight of 2500 at 12 gives 30, and a quantity of 2
// makes it 60. Any other mode returns the total already in the package, so a total typed by hand
// survives.
Currency TotalBulto(const TBultoLogistica& b, int decimales)
{
    switch (b.PrecioTipo) {
    case mpImporte: return RedondeaImporte(decimales, b.Cantidad * b.Importe);
    case mpTonelada: return RedondeaImporte(decimales, toneladas(b.Peso, b.Importe) * b.Cantidad);
    default: return b.Total;
    }
}

// A price by amount is the total itself, whatever the packages weigh; a price by tonne is applied
// to their summed weight: 1500 and 2500 at 5 per tonne give 20. In any other mode the total is
// left untouched, so the caller has to fill it in beforehand.
void TotalesFichero(TFicheroLogistica& f, int decimales)
{
    Currency peso;
    for (const auto& b : f.Bultos) peso += b.Peso;
    const auto total = [&](int tipo, Currency precio, Currency& destino) {
        if (tipo == mpImporte) destino = RedondeaImporte(decimales, precio);
        else if (tipo == mpTonelada) destino = RedondeaImporte(decimales, toneladas(peso, precio));
    };
    total(f.PrecioEntradaTipo, f.PrecioEntrada, f.PrecioEntradaTotal);
    total(f.PrecioSalidaTipo, f.PrecioSalida, f.PrecioSalidaTotal);
}

// Starts from the defaults of the structure and replaces only what the company has usefully set,
// so a missing company or a null column still gives a complete result.
TDefectosLogistica LeeDefectosLogistica(db::Connection& conexion, int empresa)
{
    TDefectosLogistica d;
    db::Transaction t(conexion, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT LOGISTICAPRECIOENTRADA, LOGISTICAPRECIOENTRADATIPO, LOGISTICAPRECIOSALIDA, "
                                  "LOGISTICAPRECIOSALIDATIPO, LOGISTICABULTOIMPORTE, LOGISTICACLIENTE FROM EMPRESAS WHERE CODIGO = :EMPRESA"));
    q.bind(QStringLiteral("EMPRESA"), empresa);
    q.execute();
    if (q.next()) {
        // Accepts only the two modes that the file totals can compute; anything else keeps the
        // default.
        const auto modo = [&](const char* c, int& destino) {
            const db::Field f = q[QString::fromUtf8(c)];
            if (!f.isNull() && (f.asInt() == mpImporte || f.asInt() == mpTonelada)) destino = f.asInt();
        };
        const auto importe = [&](const char* c, Currency& destino) {
            const db::Field f = q[QString::fromUtf8(c)];
            if (!f.isNull()) destino = f.asCurrency();
        };
        importe("LOGISTICAPRECIOENTRADA", d.PrecioEntrada);
        modo("LOGISTICAPRECIOENTRADATIPO", d.PrecioEntradaTipo);
        importe("LOGISTICAPRECIOSALIDA", d.PrecioSalida);
        modo("LOGISTICAPRECIOSALIDATIPO", d.PrecioSalidaTipo);
        importe("LOGISTICABULTOIMPORTE", d.BultoImporte);
        const db::Field cliente = q[QStringLiteral("LOGISTICACLIENTE")];
        // Zero and negative codes mean no default customer.
        if (!cliente.isNull() && cliente.asInt() > 0) d.Cliente = cliente.asInt();
    }
    t.commit();
    return d;
}

namespace {

using registros::kAno;
using registros::kCodigo;
using registros::kEmpresa;
const QString kLinea = QStringLiteral("LINEA");

// A price mode as stored (the exit's is a decimal column).
int modo(const QVariant& v)
{
    // A mode never stored is taken as a price by amount.
    if (registros::nulo(v)) return mpImporte;
    // The decimal column arrives as Currency and is rounded to a whole number; an integer column
    // converts directly.
    return v.metaType() == QMetaType::fromType<Currency>() ? int(RedondeaEntero(v.value<Currency>())) : v.toInt();
}

// The invoices' stamps, written by the invoice lines' trigger.
QStringList sellosFactura()
{
    QStringList sellos;
    // Crosses three parts with three fields into nine column names, from FACTURAENTRADASERIE to
    // FACTURABULTOSNUMERO.
    for (const char* c : {"ENTRADA", "SALIDA", "BULTOS"})
        for (const char* p : {"SERIE", "ANO", "NUMERO"}) sellos << QStringLiteral("FACTURA%1%2").arg(QLatin1String(c), QLatin1String(p));
    return sellos;
}

} // namespace

// Sets up both record sets and their handlers but opens nothing. The handlers keep a pointer to
// this object, so it must stay at the same address while the sets are in use.
TDMLogistica::TDMLogistica(db::Connection& conexion, const TAjustesEmpresa& ajustes, TDefectosLogistica defectos)
    : conexion_(&conexion),
      ajustes_(&ajustes),
      empresa_(ajustes.EmpresaCodigo),
      decimales_(ajustes.DecCalculosIntermedios),
      defectos_(std::move(defectos))
{
    using namespace registros;
    preparaRegistro(fichero_, QStringLiteral("SELECT * FROM LOGISTICA WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"),
                    QStringLiteral("LOGISTICA"), {kEmpresa, kAno, kCodigo}, sellosFactura());
    preparaRegistro(bultos_,
                    QStringLiteral("SELECT * FROM LOGISTICABULTOS WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO ORDER BY LINEA"),
                    QStringLiteral("LOGISTICABULTOS"), {kEmpresa, kAno, kCodigo, kLinea});
    // Runs inside append(), so ahora_ must already be set: the year, the code and the entry date
    // and time all come from that one moment and cannot disagree around midnight or New Year.
    fichero_.onNewRecord([this](db::RecordSet& r) {
        r.setValue(kEmpresa, empresa_);
        r.setValue(kAno, ahora_.date().year());
        r.setValue(kCodigo, SiguienteCodigo(ahora_.date().year()));
        r.setValue(QStringLiteral("FECHAENTRADA"), ahora_.date());
        r.setValue(QStringLiteral("HORAENTRADA"), ahora_.time());
        r.setValue(QStringLiteral("PRECIOENTRADATIPO"), defectos_.PrecioEntradaTipo);
        r.setValue(QStringLiteral("PRECIOENTRADA"), QVariant::fromValue(defectos_.PrecioEntrada));
        // The exit mode is written as Currency because its column is decimal; modo() turns it back
        // into a number on reading.
        r.setValue(QStringLiteral("PRECIOSALIDATIPO"), QVariant::fromValue(Currency::fromInt(defectos_.PrecioSalidaTipo)));
        r.setValue(QStringLiteral("PRECIOSALIDA"), QVariant::fromValue(defectos_.PrecioSalida));
        // Without a default customer the field is left as it is, so that no customer 0 is stored.
        if (defectos_.Cliente > 0) r.setValue(QStringLiteral("CLIENTE"), defectos_.Cliente);
        r.setValue(QStringLiteral("DIASFACTURADOS"), 0);
    });
    // An exit without a day has no time either.
    fichero_.onBeforePost([](db::RecordSet& r) {
        const QString hora = QStringLiteral("HORASALIDA");
        // Only midnight is cleared: 00:00 without an exit date goes, but 00:00 with a date is a
        // real time and stays.
        if (r.isNull(QStringLiteral("FECHASALIDA")) && !r.isNull(hora) && r.value(hora).toTime() == QTime(0, 0)) r.clear(hora);
    });
    // The totals are not among the watched fields, so writing them from RecalculaTotales does not
    // set off these handlers again.
    for (const char* c : {"PRECIOENTRADA", "PRECIOENTRADATIPO", "PRECIOSALIDA", "PRECIOSALIDATIPO"})
        fichero_.onChange(QString::fromLatin1(c), [this](db::RecordSet&) { RecalculaTotales(); });
    // A package takes its key from the file being edited, so the file needs its current row before
    // a package is added.
    bultos_.onNewRecord([this](db::RecordSet& r) {
        r.setValue(kEmpresa, empresa_);
        r.setValue(kAno, Ano());
        r.setValue(kCodigo, Codigo());
        r.setValue(kLinea, ultimoBulto_ + 1);
        r.setValue(QStringLiteral("DESCRIPCION"), defectos_.BultoDescripcion);
        r.setValue(QStringLiteral("PRECIOTIPO"), defectos_.BultoPrecioTipo);
        r.setValue(QStringLiteral("CANTIDAD"), QVariant::fromValue(defectos_.BultoCantidad));
        r.setValue(QStringLiteral("IMPORTE"), QVariant::fromValue(defectos_.BultoImporte));
        r.setValue(QStringLiteral("VOLUMEN"), QVariant::fromValue(Currency()));
        r.setValue(QStringLiteral("PESO"), QVariant::fromValue(Currency()));
        totalBulto();
    });
    // TOTAL is left out of this list: totalBulto writes it, and in the other price modes it is the
    // user's own figure.
    for (const char* c : {"CANTIDAD", "IMPORTE", "PESO", "PRECIOTIPO"})
        bultos_.onChange(QString::fromLatin1(c), [this](db::RecordSet&) { totalBulto(); });
    // The file totals depend on the weights, so they are brought up to date once the package is
    // posted.
    bultos_.onAfterPost([this](db::RecordSet& r) {
        ultimoBulto_ = std::max(ultimoBulto_, int(r.asInt(kLinea)));
        RecalculaTotales();
    });
}

TDMLogistica::~TDMLogistica() = default;

// Year and code are read from the current row and not kept apart, so they follow a file that is
// renumbered on saving.
int TDMLogistica::Ano() const { return registros::entero(fichero_, kAno); }
int TDMLogistica::Codigo() const { return registros::entero(fichero_, kCodigo); }

// The code is counted per company and year. It is a proposal until the file is saved;
// GuardarLogistica asks again if another user has taken it.
int TDMLogistica::SiguienteCodigo(int ano)
{
    return registros::siguienteCodigo(*conexion_, QStringLiteral("LOGISTICA"), empresa_, ano);
}

// The order matters: the old edit is dropped first, the moment is set before append() because the
// new-record handler reads it, and the snapshot comes last, so that the defaults and first totals
// do not count as changes by the user. Code -1 opens the document without a stored file.
void TDMLogistica::Nuevo(const QDateTime& ahora)
{
    Cancelar();
    ahora_ = ahora;
    insertando_ = true;
    ultimoBulto_ = 0;
    documento_.abre(*conexion_, empresa_, ahora.date().year(), -1);
    fichero_.append();
    RecalculaTotales();
    inicial_ = fichero_.snapshot();
}

// Returns false when the file does not exist, and then takes no new snapshot.
bool TDMLogistica::Modificar(int ano, int codigo)
{
    Cancelar();
    documento_.abre(*conexion_, empresa_, ano, codigo);
    if (fichero_.isEmpty()) return false;
    insertando_ = false;
    ultimoBulto_ = registros::maximo(bultos_, kLinea);
    inicial_ = fichero_.snapshot();
    return true;
}

void TDMLogistica::NuevoBulto() { bultos_.append(); }

// Looks the package up by its line number, which can differ from its row position after deletions.
// An unknown line changes nothing.
void TDMLogistica::EliminaBulto(int linea)
{
    for (int i = 0; i < bultos_.rowCount(); ++i)
        if (registros::enteroEn(bultos_, i, kLinea) == linea) {
            bultos_.moveTo(i);
            bultos_.remove();
            // Removing a row does not go through the after-post handler, so the totals are
            // recomputed here.
            RecalculaTotales();
            return;
        }
}

// The package's total from its figures, where they give another one.
void TDMLogistica::totalBulto()
{
    // Handlers can run while there is no current package, and then there is nothing to compute.
    if (!registros::enFila(bultos_)) return;
    TBultoLogistica b;
    b.Cantidad = registros::importe(bultos_, QStringLiteral("CANTIDAD"));
    b.Importe = registros::importe(bultos_, QStringLiteral("IMPORTE"));
    b.Peso = registros::importe(bultos_, QStringLiteral("PESO"));
    // The present total is passed along because TotalBulto hands it back in modes that compute
    // nothing.
    b.Total = registros::importe(bultos_, QStringLiteral("TOTAL"));
    b.PrecioTipo = bultos_.isNull(QStringLiteral("PRECIOTIPO")) ? int(mpImporte) : int(bultos_.asInt(QStringLiteral("PRECIOTIPO")));
    registros::pon(bultos_, QStringLiteral("TOTAL"), TotalBulto(b, decimales_));
}

// Gives the file's prices, modes and totals, computed from the rows as they now stand. The
// packages in the result carry only their line and weight, which is all the file totals need.
// Without a current file the structure comes back with its defaults.
TFicheroLogistica TDMLogistica::Figuras() const
{
    TFicheroLogistica f;
    if (!registros::enFila(fichero_)) return f;
    f.PrecioEntrada = registros::importe(fichero_, QStringLiteral("PRECIOENTRADA"));
    f.PrecioSalida = registros::importe(fichero_, QStringLiteral("PRECIOSALIDA"));
    f.PrecioEntradaTipo = modo(fichero_.value(QStringLiteral("PRECIOENTRADATIPO")));
    f.PrecioSalidaTipo = modo(fichero_.value(QStringLiteral("PRECIOSALIDATIPO")));
    // The stored totals are loaded before the calculation so that a mode TotalesFichero does not
    // compute keeps its figure.
    f.PrecioEntradaTotal = registros::importe(fichero_, QStringLiteral("PRECIOENTRADATOTAL"));
    f.PrecioSalidaTotal = registros::importe(fichero_, QStringLiteral("PRECIOSALIDATOTAL"));
    if (bultos_.isOpen())
        for (int i = 0; i < bultos_.rowCount(); ++i) {
            TBultoLogistica b;
            b.Linea = registros::enteroEn(bultos_, i, kLinea);
            b.Peso = registros::importeEn(bultos_, i, QStringLiteral("PESO"));
            f.Bultos << b;
        }
    TotalesFichero(f, decimales_);
    return f;
}

// Figuras does the computing and this writes both totals back into the row; with no current file
// it does nothing.
void TDMLogistica::RecalculaTotales()
{
    if (!registros::enFila(fichero_)) return;
    const TFicheroLogistica f = Figuras();
    registros::pon(fichero_, QStringLiteral("PRECIOENTRADATOTAL"), f.PrecioEntradaTotal);
    registros::pon(fichero_, QStringLiteral("PRECIOSALIDATOTAL"), f.PrecioSalidaTotal);
}

// Compares with the snapshot but skips columns ending in TOTAL, such as PRECIOENTRADATOTAL, so a
// total that is merely recomputed on opening does not ask the user to save.
bool TDMLogistica::Modificado() const
{
    // The totals follow the prices and the packages.
    return documento_.hayCambios(inicial_, [](const QString& c) { return c.endsWith(QLatin1String("TOTAL")); });
}

void TDMLogistica::Cancelar() { documento_.cancela(); }

// The write step of GuardarLogistica, run inside the transaction it is given. The packages take
// over the file's key before anything is applied, since a new file may have got another code in
// the meantime and its packages would otherwise keep the old one.
void TDMLogistica::escribe(db::Transaction& t)
{
    // Only an existing file can have been deleted by someone else; checking it first gives the
    // user a clear message.
    if (!insertando_) {
        db::Query q(t, QStringLiteral("SELECT 1 FROM LOGISTICA WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"));
        q.bind(kEmpresa, empresa_).bind(kAno, Ano()).bind(kCodigo, Codigo());
        q.execute();
        if (!q.next()) throw EVelmora(QStringLiteral("Otro usuario ha eliminado esta gestión logística."));
    }
    // The packages follow the file's key (a new file renumbered).
    registros::sigueClave(bultos_, kAno, Ano(), kCodigo, Codigo());
    // A file another user saved since it was read is refused, not overwritten.
    documento_.aplica(t);
}

bool TDMLogistica::GuardarLogistica()
{
    // The package being edited is posted first, so that it counts in the check for at least one
    // package and in the totals.
    bultos_.post();
    if (bultos_.rowCount() == 0)
        throw EVelmora(QStringLiteral("No se pueden aceptar entradas sin como minimo un bulto.\r"
                                      "Cree un bulto o bien salga cancelando."));
    RecalculaTotales();
    registros::Renumeracion r;
    // Only a new file may change its code; an existing one must keep the key it was read with.
    r.puede = [this] { return insertando_; };
    r.siguiente = [this] { return SiguienteCodigo(Ano()); };
    r.rechazada = [] {
        MensajeError(QStringLiteral("En estos momentos existe algún problema que impide dar de alta una gestión logistica.\r\n"
                                    "Vuelva a intentarlo mas tarde."));
    };
    // On failure the function leaves before the state below changes, so a new file is still new,
    // the edits still count as unsaved, and the user can try again.
    if (!registros::guardaDocumento(*conexion_, documento_, [this](db::Transaction& t) { escribe(t); }, r)) return false;
    insertando_ = false;
    // The saved state becomes the new reference for Modificado, and the next save is treated as an
    // edit of an existing file.
    inicial_ = fichero_.snapshot();
    return true;
}

// False means only that the user said no; a key that matches nothing still returns true.
bool TDMLogistica::Eliminar(int ano, int codigo)
{
    if (!MensajePregunta(QStringLiteral("¿Esta seguro de querer borrar esta Gestión Logistica?"))) return false;
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    // Packages go before their file, and both deletes share one transaction, so a failure between
    // them leaves neither half done.
    for (const char* sql : {"DELETE FROM LOGISTICABULTOS WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO",
                            "DELETE FROM LOGISTICA WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"}) {
        db::Query q(t, QString::fromUtf8(sql));
        q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo);
        q.execute();
    }
    t.commit();
    return true;
}

// Recomputes entries, exits and closing stock of one customer and day from the packages, stores
// them and returns them. It starts from the source rows each time, so repeating it gives the same
// result and does not add up.
TResumenDiario TDMLogistica::RefrescarStockDia(int cliente, const QDate& dia)
{
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    // Bobinas here is the number of package rows, not the sum of CANTIDAD. The query has no GROUP
    // BY, so it yields one row even when nothing matches, with weight and count at 0.
    const auto suma = [&](const QString& condicion, Currency& peso, Currency& bobinas) {
        db::Query q(t, QStringLiteral("SELECT COALESCE(SUM(B.PESO), 0) AS SUMAPESO, COUNT(*) AS TOTALBOBINAS "
                                      "FROM LOGISTICABULTOS B JOIN LOGISTICA L ON L.EMPRESA = B.EMPRESA AND "
                                      "L.ANO = B.ANO AND L.CODIGO = B.CODIGO WHERE B.EMPRESA = :EMPRESA AND "
                                      "L.CLIENTE = :CLIENTE AND ") + condicion);
        q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("CLIENTE"), cliente).bind(QStringLiteral("DIA"), dia);
        q.execute();
        q.next();
        peso = q["SUMAPESO"].asCurrency();
        bobinas = Currency::fromInt(q["TOTALBOBINAS"].asInt64());
    };
    TResumenDiario r;
    suma(QStringLiteral("L.FECHAENTRADA = :DIA"), r.PesoEntrada, r.BobinasEntrada);
    suma(QStringLiteral("L.FECHASALIDA = :DIA"), r.PesoSalida, r.BobinasSalida);
    // Stock is taken at the end of the day: a package that enters and leaves on the 5th counts
    // among that day's entries and exits but not in its stock.
    suma(QStringLiteral("L.FECHAENTRADA <= :DIA AND (L.FECHASALIDA IS NULL OR L.FECHASALIDA > :DIA)"), r.PesoStock, r.BobinasStock);

    const QString valores = QStringLiteral(
        "BOBINASSTOCK = :BOBINASSTOCK, BOBINASENTRADA = :BOBINASENTRADA, BOBINASSALIDA = :BOBINASSALIDA, "
        "PESOSTOCK = :PESOSTOCK, PESOENTRADA = :PESOENTRADA, PESOSALIDA = :PESOSALIDA");
    // Both statements use the same parameter names, so one binder serves the two; a new column has
    // to be added here, in the UPDATE list and in the INSERT.
    const auto liga = [&](db::Query& q) {
        q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("CLIENTE"), cliente).bind(QStringLiteral("FECHA"), dia);
        q.bind(QStringLiteral("BOBINASSTOCK"), r.BobinasStock).bind(QStringLiteral("BOBINASENTRADA"), r.BobinasEntrada);
        q.bind(QStringLiteral("BOBINASSALIDA"), r.BobinasSalida).bind(QStringLiteral("PESOSTOCK"), r.PesoStock);
        q.bind(QStringLiteral("PESOENTRADA"), r.PesoEntrada).bind(QStringLiteral("PESOSALIDA"), r.PesoSalida);
    };
    db::Query u(t, QStringLiteral("UPDATE LOGISTICARESUMENDIARIO SET ") + valores +
                       QStringLiteral(" WHERE EMPRESA = :EMPRESA AND CLIENTE = :CLIENTE AND FECHA = :FECHA"));
    liga(u);
    u.execute();
    // No row updated means the day has no summary yet, so one is inserted. A day without movement
    // or stock is stored too, with zeros.
    if (u.rowsAffected() == 0) {
        db::Query i(t, QStringLiteral("INSERT INTO LOGISTICARESUMENDIARIO (EMPRESA, CLIENTE, FECHA, BOBINASSTOCK, "
                                      "BOBINASENTRADA, BOBINASSALIDA, PESOSTOCK, PESOENTRADA, PESOSALIDA) VALUES "
                                      "(:EMPRESA, :CLIENTE, :FECHA, :BOBINASSTOCK, :BOBINASENTRADA, :BOBINASSALIDA, "
                                      ":PESOSTOCK, :PESOENTRADA, :PESOSALIDA)"));
        liga(i);
        i.execute();
    }
    t.commit();
    return r;
}

// Both ends are included: from the 1st to the 3rd refreshes three days. An invalid start, or an
// end before the start, does nothing. Each day commits by itself, so if one fails the earlier ones
// stay refreshed.
void TDMLogistica::RefrescaStockEntreFechas(int cliente, const QDate& desde, const QDate& hasta)
{
    for (QDate d = desde; d.isValid() && d <= hasta; d = d.addDays(1)) RefrescarStockDia(cliente, d);
}

// Finds the invoice lines that point to the file now open, by type, year and code, and formats
// each number with the company's own pattern. Without a file, or with one that has no code, the
// list is empty and the database is not asked.
QStringList TDMLogistica::facturas(const QString& tipo) const
{
    QStringList codigos;
    if (Codigo() <= 0) return codigos;
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT SERIE, ANO, NUMERO FROM FACTURASLINEAS WHERE EMPRESA = :EMPRESA AND "
                                  "TIPOALBARAN = :TIPO AND ALBANO = :ANO AND ALBNUMERO = :CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("TIPO"), tipo);
    q.bind(QStringLiteral("ANO"), Ano()).bind(QStringLiteral("CODIGO"), Codigo());
    q.execute();
    const TAjustesEmpresa& a = *ajustes_;
    while (q.next())
        codigos << FormatoCodigoFactura(q["ANO"].asInt(), q["SERIE"].asString(), q["NUMERO"].asInt64(),
                                        a.EmpresaFormatoFacturaPos1, a.EmpresaFormatoFacturaPos2,
                                        a.EmpresaFormatoFacturaPos3, a.EmpresaFormatoFacturaSeparador1,
                                        a.EmpresaFormatoFacturaSeparador2, a.EmpresaFacCodigoDigitosEjercicio,
                                        a.EmpresaFacCodigoDigitosNumero);
    t.commit();
    return codigos;
}

// value(0) gives an empty text when there is no invoice, so no check on the list is needed.
QString TDMLogistica::FacturaEntrada() const { return facturas(QStringLiteral("LOGISTICAENTRADA")).value(0); }
QString TDMLogistica::FacturaSalida() const { return facturas(QStringLiteral("LOGISTICASALIDA")).value(0); }
// Packages of one file can be on several invoices, so all the codes are joined. Each has the
// separator in front, the first included: codes X and Y give " - X - Y".
QString TDMLogistica::FacturaBultos() const
{
    QString texto;
    for (const QString& c : facturas(QStringLiteral("LOGISTICABULTOS"))) texto += QStringLiteral(" - ") + c;
    return texto;
}

} // namespace logistics
